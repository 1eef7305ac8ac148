/*
 * Reads the newest agent, service and viewer logs, joins them under headers and anonymizes the
 * joined text in a single pass. The form without arguments only supplies the folders and the
 * account name.
 */
#include "base/diagnostics/support_logs.h"

#include <array>

#include "base/diagnostics/log_anonymizer.h"
#include "base/logging/latest_log.h"
#include "base/logging/log_directory.h"
#include "base/system/local_user.h"

namespace vopa {

std::string CollectSupportLogs(const SupportLogFolders& folders, const std::string& accountName) {
    struct Section {
        const char* header;
        std::string text;
    };
    const std::array sections = {
        Section{"---Agent Log---\n\n", ReadLatestLog(folders.user, "Agent", "log")},
        Section{"---Service Logs---\n\n", ReadLatestLog(folders.service, "Service", "log")},
        Section{"---Viewer Logs---\n\n", ReadLatestLog(folders.user, "Viewer", "log")},
    };
    std::string result;
    for (const auto& section : sections) {
        // A missing log still gets its section, since its text "Not available" is not empty.
        if (section.text.empty()) continue;
        result += section.header;
        result += section.text;
        result += "\n\n";
    }
    return LogAnonymizer(accountName).Apply(result);
}

std::string CollectSupportLogs() {
    // False asks for the per-user log folder, true for the one of the service; the order must
    // match the fields of SupportLogFolders.
    const SupportLogFolders folders{LogDirectoryPath(false), LogDirectoryPath(true)};
    return CollectSupportLogs(folders, AccountNameFromSidString(CurrentUserSidString()));
}

}  // namespace vopa
