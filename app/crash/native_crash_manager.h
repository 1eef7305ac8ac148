#pragma once

#include <QFileInfo>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace vopa {

class LogComponent;

// One upload pass over the crash-dump folders: every dump, folder by folder
// and newest first, posted to the crash service one request at a time; a
// dump leaves the disk only once the service took it.
class NativeCrashManager : public QObject {
    Q_OBJECT

public:
    NativeCrashManager(const std::shared_ptr<LogComponent>& parentLog, QStringList folders, QString applicationName,
                       QString applicationVersion, QString systemVersion, QString appSecret, QString installId,
                       QUrl uploadUrl);

    void StartUpload(QNetworkAccessManager* network);

Q_SIGNALS:
    // Once a pass: NoError after the last dump, else the error that stopped it.
    void uploadDumpsFinished(QNetworkReply::NetworkError error);

public Q_SLOTS:
    void uploadFinished(QNetworkReply* reply);
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void error(QNetworkReply::NetworkError code);

private:
    void FindDumps();
    void UploadNext();
    void UploadDump(const QFileInfo& dump);

    std::shared_ptr<LogComponent> log_;
    QStringList folders_;
    QString applicationName_;
    QString applicationVersion_;
    QString systemVersion_;
    QString appSecret_;
    QString installId_;
    QUrl uploadUrl_;
    QString nameFilter_ = QStringLiteral("*.dmp");
    QList<QFileInfo> foundDumps_;
    int currentIndex_ = 0;  // stays 0: each finished dump leaves the list
    QNetworkAccessManager* network_ = nullptr;
};

}  // namespace vopa
