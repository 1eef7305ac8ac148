/*
 * Builds account entries and derives their ids from the token alone, so equal tokens give equal
 * ids. The "jti" claim is preferred; a hash of the whole token stands in when the claim is empty.
 */
#include "contacts/signed_in_account.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/strings/uuid.h"
#include "contacts/token_payload.h"

namespace vopa {

SignedInAccount::SignedInAccount(std::string email, std::string token, std::string firstname, std::string lastname,
                                 std::string avatarurl, std::string teamname, TimeVal lastconnect)
    : email(std::move(email)),
      token(std::move(token)),
      firstname(std::move(firstname)),
      lastname(std::move(lastname)),
      avatarurl(std::move(avatarurl)),
      teamname(std::move(teamname)),
      lastconnect(lastconnect) {
    // Reads the member through this->, because the parameter of the same name hides it and has
    // already been moved from. This replaces the default id "invalid".
    id = SignedInAccountId(this->token);
}

namespace {

// A version 8 (custom) UUID from the first bytes of the token's SHA-256.
Uuid UuidFromToken(std::string_view token) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestSize = 0;
    EVP_Digest(token.data(), token.size(), digest.data(), &digestSize, EVP_sha256(), nullptr);
    Uuid uuid;
    std::copy_n(digest.begin(), uuid.bytes.size(), uuid.bytes.begin());
    // Sets the version in the high four bits: 0xFF becomes 0x8F.
    uuid.bytes[6] = static_cast<uint8_t>((uuid.bytes[6] & 0x0F) | 0x80);
    // Sets the variant in the top two bits: 0xFF becomes 0xBF.
    uuid.bytes[8] = static_cast<uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

}  // namespace

std::string SignedInAccountId(std::string_view token) {
    std::string jti = TokenClaim(DecodeTokenPayload(token), "jti");
    return jti.empty() ? UuidToString(UuidFromToken(token)) : jti;
}

}  // namespace vopa
