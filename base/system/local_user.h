#pragma once

#include <memory>
#include <string>

#include "base/logging/log_component.h"
#include "base/strings/sid.h"

namespace vopa {

// Account names and security identifiers of this machine's users. Failures
// give false or an empty text with an ERROR line on "localuser"; the codes
// in those lines are errno values in hexadecimal.

// The standard text form of `sid`, or empty.
std::string SidToString(const SidBuffer& sid);
bool StringToSid(const std::string& text, SidBuffer& sid);
bool LookupSidOfAccount(const std::string& accountName, SidBuffer& sid);
// `out` is left as it is when the account is unknown.
bool SidStringFromAccountName(std::string& out, const std::string& accountName);
// The text form of the identifier of the user running the program, or empty.
std::string CurrentUserSidString();
// The account name an identifier stands for; this machine's accounts have
// no domain, so the name comes alone. Empty on failure.
std::string AccountNameFromSidString(const std::string& sidText);

const std::shared_ptr<LogComponent>& GetLocalUserLogComponent();

}  // namespace vopa
