#include "app/crash/crash_reporter.h"

#include <QDir>

#include "base/logging/log.h"
#include "base/logging/log_component.h"
#include "base/logging/log_directory.h"
#include "base/strings/uuid.h"
#include "base/system/process.h"
#include "platform/crash/crash_handler.h"

namespace vopa {
namespace {

constexpr char kUploadOption[] = "--crashreport";

}  // namespace

CrashReporter* CrashReporter::Instance() {
    static CrashReporter* const reporter = new CrashReporter;
    return reporter;
}

bool CrashReporter::Init(const std::shared_ptr<LogComponent>& parent, const QString& applicationName,
                         const QString& appSecret, const QString& installId, const CrashReporterOptions& options) {
    log_ = parent->CreateChild("crash");
    applicationName_ = applicationName;
    appSecret_ = appSecret;
    installId_ = installId;
    options_ = options;

    platform::CrashHandlerSettings settings;
    // Dumps are named after a fresh UUID, like every dump of the folder.
    const QString folder = CrashDumpDirectory();
    settings.dumpPath = QDir(folder).filePath(QString::fromStdString(UuidToString(Uuid::Generate()) + ".dmp"))
                            .toStdString();
    if (!options.uploadMode) {
        settings.relaunchProgram = RelaunchProgram();
        settings.relaunchArguments = {kUploadOption};
    }
    if (!platform::InstallCrashHandler(settings)) {
        VOPA_LOG_ERROR(log_, "Could not install the crash handler for {}", folder.toStdString());
        return false;
    }
    return true;
}

void CrashReporter::RelaunchForUpload() { CreateProcessWithArgs(RelaunchProgram(), {kUploadOption}); }

std::string CrashReporter::RelaunchProgram() const {
    return options_.relaunchProgram.empty() ? GetModulePath() : options_.relaunchProgram;
}

}  // namespace vopa
