#include "base/diagnostics/support_logs.h"

#include <array>

#include "base/diagnostics/log_anonymizer.h"
#include "base/logging/latest_log.h"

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
        if (section.text.empty()) continue;
        result += section.header;
        result += section.text;
        result += "\n\n";
    }
    return LogAnonymizer(accountName).Apply(result);
}

}  // namespace vopa
