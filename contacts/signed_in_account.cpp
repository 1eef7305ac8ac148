#include "contacts/signed_in_account.h"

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
    id = TokenClaim(DecodeTokenPayload(this->token), "jti");
    if (id.empty()) id = UuidToString(Uuid::Generate());
}

}  // namespace vopa
