#include "contacts/signed_in_account.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "contacts/token_payload.h"

namespace vopa {
namespace {

// A version 4 UUID from the system's random source, as 36 lower-case
// characters in groups of 8-4-4-4-12.
std::string NewRandomUuid() {
    std::array<uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno != EINTR) break;
        if (got > 0) filled += static_cast<std::size_t>(got);
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0xF];
    }
    return text;
}

}  // namespace

SignedInAccount::SignedInAccount(std::string email, std::string token, std::string firstname, std::string lastname,
                                 std::string avatarurl, std::string teamname, TimeVal lastconnect)
    : email(std::move(email)),
      token(std::move(token)),
      firstname(std::move(firstname)),
      lastname(std::move(lastname)),
      avatarurl(std::move(avatarurl)),
      teamname(std::move(teamname)),
      lastconnect(lastconnect) {
    id = TokenClaim(DecodeTokenPayload(this->token), "jti");
    if (id.empty()) id = NewRandomUuid();
}

}  // namespace vopa
