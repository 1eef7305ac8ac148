#pragma once

#include <string>

#include "base/time/time_val.h"

namespace vopa {

// One token the account service issued to this client, with the details of
// its user account (all empty for an entry that carries only a token).
struct SignedInAccount {
    SignedInAccount() = default;
    // Takes its id from the token's "jti" claim, or a new random UUID when
    // the token gives none.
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

}  // namespace vopa
