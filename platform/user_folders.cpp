/*
 * Derives folder paths from environment variables alone, read afresh on each call; nothing is
 * looked up or created on disk.
 */
#include "platform/user_folders.h"

#include <cstdlib>

namespace vopa::platform {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    // Unset and empty variables both come out as an empty string, so callers need one test for the
    // two.
    return value ? value : "";
}

}  // namespace

std::string LocalAppDataFolder() {
    if (auto folder = Variable("LOCALAPPDATA"); !folder.empty()) return folder;
    // A relative XDG_DATA_HOME is invalid and to be ignored.
    if (auto folder = Variable("XDG_DATA_HOME"); folder.starts_with('/')) return folder;
    if (auto home = Variable("HOME"); !home.empty()) return home + "/.local/share";
    return {};
}

std::string TemporaryFolder() {
    std::string folder = Variable("TMPDIR");
    if (folder.empty()) folder = "/tmp";
    // "/scratch" becomes "/scratch/", while "/var/tmp/" stays as it is.
    if (!folder.ends_with('/')) folder.push_back('/');
    return folder;
}

}  // namespace vopa::platform
