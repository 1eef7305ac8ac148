#pragma once

#include <string>
#include <string_view>

namespace vopa {

struct DomainUser {
    std::string user;
    std::string domain;
};

// "domain\user" at the first backslash. A text without one is all user
// name, with the empty domain when it holds an "@" (user@example.com names
// its domain itself) and the local machine's "." when it does not.
DomainUser SplitDomainUser(std::string_view text);

}  // namespace vopa
