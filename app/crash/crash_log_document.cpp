#include "app/crash/crash_log_document.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vopa {
namespace {

QJsonObject Device(const CrashReportFacts& facts) {
    return {
        {"sdkName", "appcenter.custom"},
        {"sdkVersion", "2.4.1-SNAPSHOT"},
        {"oemName", "Microsoft"},
        {"osName", "WINDOWS"},
        {"osVersion", facts.systemVersion},
        {"osBuild", facts.systemVersion},
        {"appVersion", facts.applicationVersion},
        {"appBuild", facts.applicationVersion},
        {"locale", "en-US"},
        {"wrapperSdkName", "custom.ndk"},
    };
}

}  // namespace

QByteArray CrashLogDocument(const CrashReportFacts& facts) {
    const QString timestamp = facts.modified.toUTC().toString(Qt::ISODate);
    const QJsonObject device = Device(facts);
    const QJsonObject errorLog{
        {"type", "managedError"},
        {"id", facts.dumpId},
        {"processId", 777},
        {"processName", "Vopa.exe"},
        {"fatal", true},
        {"timestamp", timestamp},
        {"appLaunchTimestamp", timestamp},
        {"device", device},
        {"exception", QJsonObject{{"type", "minidump"}, {"wrapperSdkName", "custom.ndk"}}},
        {"userId", facts.installId},
    };
    const QJsonObject minidump{
        {"type", "errorAttachment"},
        {"contentType", "application/octet-stream"},
        {"errorId", facts.dumpId},
        {"fileName", "minidump.dmp"},
        {"id", facts.minidumpAttachmentId},
        {"timestamp", timestamp},
        {"device", device},
        {"data", QString::fromLatin1(facts.dump.toBase64())},
    };
    const QJsonObject logText{
        {"type", "errorAttachment"},
        {"contentType", "text/plain"},
        {"errorId", facts.dumpId},
        {"id", facts.logAttachmentId},
        {"timestamp", timestamp},
        {"device", device},
        {"data", QString::fromLatin1(facts.supportLog.toBase64())},
    };
    return QJsonDocument(QJsonObject{{"logs", QJsonArray{errorLog, minidump, logText}}}).toJson(QJsonDocument::Indented);
}

}  // namespace vopa
