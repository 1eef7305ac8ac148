#include "ui/shell/open_request_listener.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "base/logging/log.h"

namespace vopa {

OpenRequestListener::OpenRequestListener(std::shared_ptr<LogComponent> log,
                                         std::function<void(const std::string&)> onRequest)
    : log_(std::move(log)), onRequest_(std::move(onRequest)), server_(std::make_unique<QLocalServer>()) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] { Accept(); });
}

OpenRequestListener::~OpenRequestListener() = default;

bool OpenRequestListener::Listen(const std::string& path) {
    const QString name = QString::fromStdString(path);
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

void OpenRequestListener::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // A request can arrive in any number of reads; it is whole only
        // once the sender has gone.
        auto request = std::make_shared<QByteArray>();
        auto collect = [this, socket, request] {
            *request += socket->readAll();
            if (request->size() > kMaxRequestBytes) {
                VOPA_LOG_WARN(log_, "Open request over {} bytes dropped", kMaxRequestBytes);
                request->clear();
                socket->abort();
            }
        };
        auto finish = [this, socket, request, collect] {
            collect();
            if (!request->isEmpty()) onRequest_(request->toStdString());
            request->clear();
            socket->deleteLater();
        };
        QObject::connect(socket, &QLocalSocket::readyRead, server_.get(), collect);
        QObject::connect(socket, &QLocalSocket::disconnected, server_.get(), finish);
        if (socket->state() == QLocalSocket::UnconnectedState) finish();
    }
}

}  // namespace vopa
