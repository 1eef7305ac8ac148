/*
 * Builds the paths of the log and crash dump folders from a base folder and the application name.
 * The name lives in one unguarded string, so it has to be set before other threads ask for a path.
 * Only the crash dump functions touch the disk.
 */
#include "base/logging/log_directory.h"

#include "base/files/make_directories.h"
#include "platform/process.h"
#include "platform/user_folders.h"

namespace vopa {
namespace {

constexpr int kOwnerOnlyFolder = 7;

std::string& ApplicationNameStorage() {
    static std::string name;
    return name;
}

}  // namespace

void SetApplicationName(std::string name) { ApplicationNameStorage() = std::move(name); }

const std::string& ApplicationName() { return ApplicationNameStorage(); }

std::string LogDirectoryPath(bool besideProgram) {
    std::string base = besideProgram ? platform::ExecutablePath() : platform::LocalAppDataFolder();
    if (base.empty()) base = platform::TemporaryFolder();
    if (!besideProgram) return base + "/Vopa Desktop/" + ApplicationName() + "/Logs";
    const auto separator = base.rfind('/');
    // Cuts the program's file name: "/opt/app/bin/tool" becomes "/opt/app/bin", which gives
    // "/opt/app/bin/../Logs".
    if (separator != std::string::npos) base.resize(separator);
    return base + "/../Logs";
}

QString LogDirectory() { return QString::fromStdString(LogDirectoryPath(false)); }

QString CrashDumpDirectoryFor(int location) {
    // Any location other than 1 counts as per user.
    const QString path = QString::fromStdString(LogDirectoryPath(location == 1)) + "/crashdumps";
    MakeDirectories(path.toStdString(), kOwnerOnlyFolder);
    return path;
}

QString CrashDumpDirectory() { return CrashDumpDirectoryFor(0); }

}  // namespace vopa
