#include "ui/shell/open_request_sender.h"

#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

namespace vopa {

void SendOpenRequest(const std::string& socketPath, const QByteArray& request, std::chrono::milliseconds pumpFor) {
    QLocalSocket socket;
    QObject::connect(&socket, &QLocalSocket::connected, &socket, [&socket, &request] {
        socket.write(request);
        socket.flush();
        // Closes only once every byte is written.
        socket.disconnectFromServer();
    });
    socket.connectToServer(QString::fromStdString(socketPath));
    QEventLoop loop;
    QTimer::singleShot(pumpFor, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace vopa
