/*
 * Builds the address that crash reports are posted to, letting an environment variable replace the
 * build's host once its scheme and host pass the checks.
 */
#include "app/crash/crash_upload_endpoint.h"

#include <QHostAddress>
#include <QUrlQuery>

#include <cstdlib>

#include "base/logging/log.h"

namespace vopa {
namespace {

QUrl LogsUrl(QUrl base) {
    // Trailing slashes go first, so a base path of "/" becomes "/logs" and "/in/" becomes
    // "/in/logs", without a double slash.
    QString path = base.path();
    while (path.endsWith('/')) path.chop(1);
    base.setPath(path + QStringLiteral("/logs"));
    base.setQuery(QStringLiteral("Api-Version=1.0.0"));
    return base;
}

bool IsLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    // Text that is not an address literal gives a null address. No name is looked up, so any name
    // but localhost counts as remote.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

QUrl CrashUploadUrl(const std::shared_ptr<LogComponent>& log, const std::string& buildHost) {
    const QUrl builtIn = LogsUrl(QUrl(QStringLiteral("https://") + QString::fromStdString(buildHost)));
    const char* override = std::getenv("VOPA_CRASH_ADDR");
    // A variable set to an empty string counts as not set.
    if (!override || !*override) return builtIn;

    const QUrl base(QString::fromUtf8(override), QUrl::StrictMode);
    const bool https = base.scheme() == QStringLiteral("https");
    const bool loopbackHttp = base.scheme() == QStringLiteral("http") && IsLoopbackHost(base.host());
    if (!base.isValid() || base.host().isEmpty() || !(https || loopbackHttp)) {
        VOPA_LOG_ERROR(log, "VOPA_CRASH_ADDR {} is refused: crash reports go over https, or http to this computer only",
                       std::string(override));
        return builtIn;
    }
    VOPA_LOG_WARN(log, "VOPA_CRASH_ADDR is set: crash reports go to {}", base.toString().toStdString());
    return LogsUrl(base);
}

}  // namespace vopa
