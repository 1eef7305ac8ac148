// The client's entry point: Qt, logging and the crash reporter, then either
// the upload copy ("--crashreport", which sends stored crash dumps and
// quits) or a normal start, which first starts that copy and then either
// hands its argument to the client already running or shows the main
// window until the user exits.

#include <QApplication>
#include <QCommandLineParser>

#include <cstdlib>

#include "app/crash/crash_reporter.h"
#include "app/crash/init_crash_reporter.h"
#include "base/logging/init_logging.h"
#include "ui/shell/main_window.h"

int main(int argc, char** argv) {
    // No polling of the network configurations, whose scans stall the
    // network every ten seconds; Qt says once that the interval is negative.
    setenv("QT_BEARER_POLL_TIMEOUT", "-1", 1);
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    // Qt's default desktop OpenGL context, the one the renderer is written and
    // tested for: asking for OpenGL ES 3.0 instead leaves the picture black
    // on Mesa.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vopa Desktop"));
    QApplication::setOrganizationDomain(QStringLiteral("vopa-desktop.example"));
    QApplication::setApplicationName(QStringLiteral("Client"));
    vopa::InitLogging("Client", "Viewer");

    QCommandLineParser parser;
    const QCommandLineOption crashReport(QStringLiteral("crashreport"),
                                         QStringLiteral("Starts in crash reporting mode and uploads all reports it can find"));
    parser.addOption(crashReport);
    parser.process(application);
    const bool uploadMode = parser.isSet(crashReport);
    vopa::InitCrashReporter(uploadMode);

    if (uploadMode) {
        vopa::CrashReporter::Instance()->UploadDumps();
        return QApplication::exec();
    }
    vopa::CrashReporter::Instance()->RelaunchForUpload();

    // Destroyed before the application object.
    vopa::MainWindow window;
    if (window.ForwardToRunningInstance()) return 0;
    window.show();
    return QApplication::exec();
}
