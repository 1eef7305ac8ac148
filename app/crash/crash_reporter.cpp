#include "app/crash/crash_reporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include "vopa_build_version.h"

#include "app/crash/crash_upload_endpoint.h"
#include "app/crash/native_crash_manager.h"
#include "base/logging/log.h"
#include "base/logging/log_component.h"
#include "base/logging/log_directory.h"
#include "base/strings/uuid.h"
#include "base/system/os_version.h"
#include "base/system/process.h"
#include "platform/crash/crash_handler.h"

namespace vopa {
namespace {

constexpr char kUploadOption[] = "--crashreport";

}  // namespace

CrashReporter::CrashReporter() = default;
CrashReporter::~CrashReporter() = default;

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

void CrashReporter::UploadDumps() {
    VOPA_LOG_INFO(log_, "Uploading crash reports...");
    if (!manager_) {
        manager_ = std::make_unique<NativeCrashManager>(
            log_, QStringList{CrashDumpDirectoryFor(0), CrashDumpDirectoryFor(1)}, applicationName_, FileVersion(),
            OSVersion(), appSecret_, installId_, CrashUploadUrl(log_, VOPA_CRASH_HOST));
        connect(manager_.get(), &NativeCrashManager::uploadDumpsFinished, this,
                &CrashReporter::exitAfterAllDumpsUploaded);
    }
    if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
    manager_->StartUpload(network_.get());
}

void CrashReporter::exitAfterAllDumpsUploaded(QNetworkReply::NetworkError error) {
    VOPA_LOG_INFO(log_, "Native crash reporter finished with error code: {}", static_cast<int>(error));
    QTimer::singleShot(1000, QCoreApplication::instance(), &QCoreApplication::quit);
}

QString CrashReporter::FileVersion() { return QStringLiteral(VOPA_BUILD_VERSION); }

QString CrashReporter::OSVersion() {
    const vopa::OSVersion version = GetOSVersion();
    return QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.build);
}

std::string CrashReporter::RelaunchProgram() const {
    return options_.relaunchProgram.empty() ? GetModulePath() : options_.relaunchProgram;
}

}  // namespace vopa
