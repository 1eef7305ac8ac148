/*
 * Registers a link handler in a fixed order: check the scheme and program path, build the desktop
 * entry, make the folder, write the file, then have xdg-mime name it as the default. Each step
 * returns at its first failure with one log line, and nothing is rolled back. The checks come
 * before anything touches the disk, so rejected input leaves no trace there.
 */
#include "base/system/url_protocol.h"

#include <cctype>

#include "base/files/make_directories.h"
#include "base/files/path.h"
#include "base/logging/log.h"
#include "base/strings/string_util.h"
#include "base/strings/utf.h"
#include "platform/desktop_entry.h"
#include "platform/owner_only_file.h"
#include "platform/process.h"

namespace vopa {
namespace {

constexpr int kFolderPermissions = 7;  // owner only
constexpr unsigned kDesktopFileMode = 0644;

// A scheme is a letter followed by letters, digits, "+", "-" and "."; it
// becomes part of a file name and a MIME type, so nothing else may pass.
bool IsValidScheme(const std::string& scheme) {
    // The cast matters because the character functions are undefined for negative values, which a
    // plain char above 127 can have.
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    for (const char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// An empty conversion is taken as the sign of invalid input. Empty text would convert to empty as
// well, so it is accepted before that test.
bool IsValidUtf8(const std::string& text) { return text.empty() || !Utf8ToWide(text).empty(); }

}  // namespace

std::string UrlProtocolDesktopFileName(const std::string& scheme) {
    // Lowercases for itself, so callers that pass "VOPA" or "vopa" get the same file name.
    return "vopa-desktop-client-" + ToLower(scheme) + ".desktop";
}

bool RegisterUrlProtocol(const std::string& scheme, const std::string& programPath) {
    const auto& log = GetUrlProtocolLogComponent();
    if (!IsValidScheme(scheme)) {
        VOPA_LOG_ERROR(log, "Invalid URL scheme: {}", scheme);
        return false;
    }
    // The entry, the file name and the MIME type must all carry the same spelling, so the
    // lowercase form is used from here on.
    const std::string lowerScheme = ToLower(scheme);
    const auto entry = IsValidUtf8(programPath) ? platform::UrlHandlerDesktopEntry(lowerScheme, programPath)
                                                : std::nullopt;
    // Reached without an entry in two cases: the path is not valid UTF-8, or
    // UrlHandlerDesktopEntry returned none for it.
    if (!entry) {
        VOPA_LOG_ERROR(log, "Program path cannot stand in a desktop entry: {}", programPath);
        return false;
    }
    const std::string folder = platform::UserApplicationsFolder();
    if (folder.empty() || !MakeDirectories(folder, kFolderPermissions)) {
        VOPA_LOG_ERROR(log, "Could not make the applications folder: {}", folder);
        return false;
    }
    const std::string fileName = UrlProtocolDesktopFileName(lowerScheme);
    const std::string path = PathJoin(folder, fileName);
    if (const int error = platform::ReplaceFileAtomically(path, *entry, kDesktopFileMode); error != 0) {
        VOPA_LOG_ERROR(log, "Could not write {}: {}", path, error);
        return false;
    }
    // xdg-mime is given the bare file name, not the path, so the entry must already be in the
    // applications folder when this runs.
    const auto result = platform::RunProcess("xdg-mime", {"default", fileName, "x-scheme-handler/" + lowerScheme});
    // Starting the command is not enough: it may run and still report failure through its exit
    // code.
    if (result.startError != 0 || result.exitCode != 0) {
        VOPA_LOG_ERROR(log, "xdg-mime default failed: start error {}, exit code {}", result.startError,
                       result.exitCode);
        return false;
    }
    return true;
}

const std::shared_ptr<LogComponent>& GetUrlProtocolLogComponent() {
    static const auto component = Logger::Instance()->GetComponent("urlprotoreg");
    return component;
}

}  // namespace vopa
