#pragma once

#include <string>
#include <string_view>

#include "base/time/time_val.h"

namespace vopa {

// One token the account service issued to this client, with the details of
// its user account (all empty for an entry that carries only a token).
struct SignedInAccount {
    SignedInAccount() = default;
    // Takes its id from the token (SignedInAccountId).
    SignedInAccount(std::string email, std::string token, std::string firstname, std::string lastname,
                    std::string avatarurl, std::string teamname, TimeVal lastconnect);

    std::string id = "invalid";
    std::string email;
    std::string token;
    std::string firstname;
    std::string lastname;
    std::string avatarurl;
    std::string teamname;
    TimeVal lastconnect;

    friend bool operator==(const SignedInAccount&, const SignedInAccount&) = default;
};

// The token's "jti" claim; for a token without one, a UUID-form text derived
// from the token's bytes, so that the entry keeps its id from one load of
// the list to the next.
std::string SignedInAccountId(std::string_view token);

}  // namespace vopa
