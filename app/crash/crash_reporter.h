#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <memory>
#include <string>

namespace vopa {

class LogComponent;
class NativeCrashManager;

struct CrashReporterOptions {
    // The upload copy catches its own crashes too, but starts no copy
    // after them: a dump that crashes the uploader would otherwise start
    // copies without end.
    bool uploadMode = false;
    // The program started after a crash; empty for this executable.
    std::string relaunchProgram;
};

// The process-wide crash reporter: catches this process's crashes as
// minidumps in the crash-dump folder and, after each one, starts a copy of
// the program in upload mode ("--crashreport") to send them.
class CrashReporter : public QObject {
    Q_OBJECT

public:
    // Made on first call, on the GUI thread at start-up; never destroyed.
    static CrashReporter* Instance();

    // Keeps the values for the upload, makes the "crash" component and
    // installs the handler, replacing an earlier one. False when the
    // handler could not be installed.
    bool Init(const std::shared_ptr<LogComponent>& parent, const QString& applicationName, const QString& appSecret,
              const QString& installId, const CrashReporterOptions& options = {});

    // Starts the upload copy, which runs on its own.
    void RelaunchForUpload();

    // The upload copy's work: one pass over the crash-dump folders, after
    // which the application quits (see exitAfterAllDumpsUploaded).
    void UploadDumps();

    // "major.minor.patch.tweak" of this build.
    static QString FileVersion();
    // The system's version, major, minor and build joined by dots.
    static QString OSVersion();

public Q_SLOTS:
    // Logs how the pass ended and quits the application a second later.
    void exitAfterAllDumpsUploaded(QNetworkReply::NetworkError error);

private:
    CrashReporter();
    ~CrashReporter() override;

    std::string RelaunchProgram() const;

    std::shared_ptr<LogComponent> log_;
    QString applicationName_;
    QString appSecret_;
    QString installId_;
    CrashReporterOptions options_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<NativeCrashManager> manager_;
};

}  // namespace vopa
