/*
 * Translates between account names, numeric user ids and security identifiers. A name leads to a
 * user id, then to a binary SID and its text; the reverse path parses the text and takes the user
 * id out of the SID. Functions here log their own failure and some callers add a line, so one
 * failure can leave two ERROR lines.
 */
#include "base/system/local_user.h"

#include <cerrno>

#include "base/logging/log.h"
#include "platform/user_account.h"

namespace vopa {

std::string SidToString(const SidBuffer& sid) {
    auto text = FormatSid(sid);
    if (!text) {
        // FormatSid gives no error code, only an empty optional, so the logged code is a fixed
        // EINVAL.
        VOPA_LOG_ERROR(GetLocalUserLogComponent(), "ConvertSidToStringSid failed: {:x}", EINVAL);
        return {};
    }
    return std::move(*text);
}

bool StringToSid(const std::string& text, SidBuffer& sid) {
    if (!ParseSid(text, sid)) {
        VOPA_LOG_ERROR(GetLocalUserLogComponent(), "ConvertStringSidToSid failed: {:x}", EINVAL);
        return false;
    }
    return true;
}

bool LookupSidOfAccount(const std::string& accountName, SidBuffer& sid) {
    uint32_t userId = 0;
    // On an error the function returns before `sid` is assigned, so the caller's buffer keeps its
    // content.
    if (const int error = platform::UserIdOfAccount(accountName, userId); error != 0) {
        VOPA_LOG_ERROR(GetLocalUserLogComponent(), "LookupAccountNameW failed: {:x}", error);
        return false;
    }
    sid = UnixUserSid(userId);
    return true;
}

bool SidStringFromAccountName(std::string& out, const std::string& accountName) {
    SidBuffer sid{};
    if (!LookupSidOfAccount(accountName, sid)) {
        VOPA_LOG_ERROR(GetLocalUserLogComponent(), "FromAccountName failed");
        return false;
    }
    // `out` is written only once the account is found. If formatting then fails, it becomes empty
    // and the result is false.
    out = SidToString(sid);
    return !out.empty();
}

std::string CurrentUserSidString() {
    std::string name;
    if (const int error = platform::CurrentAccountName(name); error != 0) {
        VOPA_LOG_ERROR(GetLocalUserLogComponent(), "GetUserNameW failed {:x}", error);
        return {};
    }
    std::string sidText;
    // The result can be ignored: `sidText` starts empty and is empty after either kind of failure.
    SidStringFromAccountName(sidText, name);
    return sidText;
}

std::string AccountNameFromSidString(const std::string& sidText) {
    SidBuffer sid{};
    if (!StringToSid(sidText, sid)) {
        VOPA_LOG_ERROR(GetLocalUserLogComponent(), "Could not convert sid str to sid");
        return {};
    }
    const auto userId = UnixUserIdOf(sid);
    std::string name;
    // A well-formed SID that stands for no Unix user has no id to look up; it is reported as
    // ENOENT through the same path as a failed lookup.
    const int error = userId ? platform::AccountNameOfUser(*userId, name) : ENOENT;
    if (error != 0) {
        VOPA_LOG_ERROR(GetLocalUserLogComponent(), "LookupAccountSidW failed: {:x}", error);
        return {};
    }
    return name;
}

const std::shared_ptr<LogComponent>& GetLocalUserLogComponent() {
    static const auto component = Logger::Instance()->GetComponent("localuser");
    return component;
}

}  // namespace vopa
