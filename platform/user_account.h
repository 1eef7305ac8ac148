#pragma once

#include <cstdint>
#include <string>

namespace vopa::platform {

// Accounts of this machine, from the system's user database. Each returns 0
// or the errno value of the failure; ENOENT when there is no such account.

// The account name of the process's effective user.
int CurrentAccountName(std::string& name);
int UserIdOfAccount(const std::string& name, uint32_t& userId);
int AccountNameOfUser(uint32_t userId, std::string& name);

}  // namespace vopa::platform
