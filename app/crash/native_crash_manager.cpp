/*
 * Sends crash dumps one after another in a chain driven by signals. StartUpload fills foundDumps_
 * and calls UploadNext, which hands the dump at currentIndex_ to UploadDump for posting. The
 * network manager's finished signal brings the reply to uploadFinished, which either deletes the
 * dump and calls UploadNext again or ends the pass. The next post waits for the previous reply, so
 * the entry at currentIndex_ is the dump being answered. The thread needs a running event loop for
 * the replies to arrive.
 */
#include "app/crash/native_crash_manager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUuid>

#include "app/crash/crash_log_document.h"
#include "base/diagnostics/support_logs.h"
#include "base/logging/log.h"
#include "base/logging/log_component.h"

namespace vopa {

NativeCrashManager::NativeCrashManager(const std::shared_ptr<LogComponent>& parentLog, QStringList folders,
                                       QString applicationName, QString applicationVersion, QString systemVersion,
                                       QString appSecret, QString installId, QUrl uploadUrl)
    : log_(parentLog->CreateChild("crash_native")),
      folders_(std::move(folders)),
      applicationName_(std::move(applicationName)),
      applicationVersion_(std::move(applicationVersion)),
      systemVersion_(std::move(systemVersion)),
      appSecret_(std::move(appSecret)),
      installId_(std::move(installId)),
      uploadUrl_(std::move(uploadUrl)) {}

// The manager's finished signal covers every request made through it, so the network passed in
// should carry no other traffic during a pass. With no dumps to send, uploadDumpsFinished is
// emitted before this returns, so receivers must connect first.
void NativeCrashManager::StartUpload(QNetworkAccessManager* network) {
    // Without this, a second call with the same manager would connect twice and handle each reply
    // twice.
    if (network_) disconnect(network_, &QNetworkAccessManager::finished, this, &NativeCrashManager::uploadFinished);
    network_ = network;
    connect(network_, &QNetworkAccessManager::finished, this, &NativeCrashManager::uploadFinished);
    FindDumps();
    VOPA_LOG_INFO(log_, "Found {} crash reports", foundDumps_.size());
    UploadNext();
}

void NativeCrashManager::FindDumps() {
    foundDumps_.clear();
    for (const QString& folder : folders_) {
        const QFileInfo info(folder);
        // Deleting a sent dump needs a writable folder; a dump that could not be removed would be
        // sent again on the next pass.
        if (!info.isDir() || !info.isWritable()) continue;
        VOPA_LOG_INFO(log_, "Looking for dump files: {}", folder.toStdString());
        // QDir::Time puts the newest first, but within this folder only: a newer dump in a later
        // folder still waits its turn.
        foundDumps_.append(QDir(folder).entryInfoList({nameFilter_}, QDir::Files, QDir::Time));
    }
}

void NativeCrashManager::UploadNext() {
    // A dump deleted since the search is passed over, so that the pass ends.
    while (currentIndex_ < foundDumps_.size() && !QFileInfo::exists(foundDumps_[currentIndex_].absoluteFilePath())) {
        VOPA_LOG_WARN(log_, "Dump file vanished before its upload: {}",
                      foundDumps_[currentIndex_].absoluteFilePath().toStdString());
        // The next dump moves into currentIndex_, so the loop advances without raising it.
        foundDumps_.removeAt(currentIndex_);
    }
    if (currentIndex_ < foundDumps_.size()) {
        UploadDump(foundDumps_[currentIndex_]);
        return;
    }
    VOPA_LOG_INFO(log_, "Finished uploading");
    Q_EMIT uploadDumpsFinished(QNetworkReply::NoError);
}

void NativeCrashManager::UploadDump(const QFileInfo& dump) {
    QNetworkRequest request(uploadUrl_);
    request.setRawHeader("User-Agent", "Vopa Connect Crash Reporter");
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("app-secret", appSecret_.toUtf8());
    request.setRawHeader("install-id", installId_.toUtf8());

    CrashReportFacts facts;
    // Drops only the last suffix: "a.b.dmp" gives "a.b".
    facts.dumpId = dump.completeBaseName();
    facts.modified = dump.lastModified();
    facts.applicationVersion = applicationVersion_;
    facts.systemVersion = systemVersion_;
    facts.installId = installId_;
    QFile file(dump.absoluteFilePath());
    if (file.open(QIODevice::ReadOnly)) {
        facts.dump = file.readAll();
    } else {
        VOPA_LOG_ERROR(log_, "Could not open up dump file: {}", dump.absoluteFilePath().toStdString());
    }
    facts.supportLog = QByteArray::fromStdString(CollectSupportLogs());
    facts.minidumpAttachmentId = QUuid::createUuid().toString(QUuid::WithBraces);
    facts.logAttachmentId = QUuid::createUuid().toString(QUuid::WithBraces);

    QNetworkReply* reply = network_->post(request, CrashLogDocument(facts));
    connect(reply, &QNetworkReply::uploadProgress, this, &NativeCrashManager::uploadProgress);
    connect(reply, &QNetworkReply::errorOccurred, this, &NativeCrashManager::error);
    VOPA_LOG_DEBUG(log_, "Upload has started for: {}", dump.fileName().toStdString());
}

void NativeCrashManager::uploadFinished(QNetworkReply* reply) {
    // readAll empties the reply, so the body is read once here for both the log line and the
    // decision below.
    const QJsonDocument response = QJsonDocument::fromJson(reply->readAll());
    const QNetworkReply::NetworkError failure = reply->error();
    // value() gives an empty QFileInfo instead of reading past the end of the list.
    const QFileInfo dump = foundDumps_.value(currentIndex_);
    if (failure != QNetworkReply::NoError) {
        VOPA_LOG_ERROR(log_, "Upload failed with: {} - {}", static_cast<int>(failure),
                       response.toJson(QJsonDocument::Compact).toStdString());
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) VOPA_LOG_ERROR(log_, "Error status code: {}", status.toInt());
    } else {
        VOPA_LOG_INFO(log_, "Upload success. Removing dump file: {}", dump.absoluteFilePath().toStdString());
    }
    // The reply is still in use by the signal that led here, so it is deleted later from the event
    // loop.
    reply->deleteLater();

    // Qt reports an HTTP status such as 400 as an error, so the body can still decide. A 400 with
    // NoValidLogsFoundInLogContainer counts as done, so that such a dump does not hold up those
    // behind it. A 500 with another status ends the pass, and this dump and the rest stay on disk.
    const bool done = failure == QNetworkReply::NoError ||
                      (response.isObject() &&
                       response.object().value(QStringLiteral("status")) == QStringLiteral("NoValidLogsFoundInLogContainer"));
    if (!done) {
        Q_EMIT uploadDumpsFinished(failure);
        return;
    }
    QFile::remove(dump.absoluteFilePath());
    if (currentIndex_ < foundDumps_.size()) foundDumps_.removeAt(currentIndex_);
    UploadNext();
}

void NativeCrashManager::uploadProgress(qint64 bytesSent, qint64 bytesTotal) {
    VOPA_LOG_DEBUG(log_, "Upload Progress: Uploading dump {} of {} {} bytes sent : {} bytes total", currentIndex_,
                   foundDumps_.size(), bytesSent, bytesTotal);
}

// Only logs. Qt emits finished after errorOccurred, and uploadFinished decides there what happens
// to the dump; acting here too would handle one failure twice.
void NativeCrashManager::error(QNetworkReply::NetworkError code) {
    VOPA_LOG_ERROR(log_, "Upload failed: {}", static_cast<int>(code));
}

}  // namespace vopa
