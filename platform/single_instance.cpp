/*
 * Decides by a lock file which process of a user is the first, and lets later ones wake it through
 * a local socket. Check takes the lock, clears a leftover socket file, starts listening and stores
 * the Guard last, so a set guard_ means that this process is first. WakeRunningInstance sends no
 * bytes: the connection itself is the message.
 */
#include "platform/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <cstdlib>

#include "platform/user_temp_folder.h"

namespace vopa::platform {

namespace {

constexpr int kWakeConnectTimeoutMs = 2000;

}  // namespace

std::string UserRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value falls through to the temporary folder. The added slash
    // lets a name be appended directly.
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/";
    return UserTemporaryFolder();
}

std::string UserSocketPath(const std::string& name) {
    const std::string folder = UserRuntimeFolder();
    // Without this test an empty folder would give a bare name, a path relative to the working
    // directory.
    return folder.empty() ? std::string() : folder + name;
}

// The held lock and the wake-up server of the first process.
class SingleInstance::Guard {
public:
    explicit Guard(const std::string& lockPath) : lock(QString::fromStdString(lockPath)) {
        // Only a dead holder makes a lock stale, never its age.
        lock.setStaleLockTime(0);
    }

    // Declared before the server, so it is released after it: the socket is closed while the lock
    // still keeps other processes from listening at the same path.
    QLockFile lock;
    QLocalServer server;
};

SingleInstance::SingleInstance(std::string instanceName) : name_(std::move(instanceName)) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::Check() {
    if (guard_) return Outcome::kFirst;
    lockError_.clear();
    const std::string socketPath = UserSocketPath(name_);
    if (socketPath.empty()) {
        lockError_ = "no runtime folder of this user";
        return Outcome::kLockFailed;
    }
    auto guard = std::make_unique<Guard>(socketPath + ".lock");
    // The zero timeout reports a live holder at once instead of waiting for it to quit.
    if (!guard->lock.tryLock(0)) {
        switch (guard->lock.error()) {
            case QLockFile::LockFailedError:
                return Outcome::kOtherRunning;
            case QLockFile::PermissionError:
                lockError_ = "no permission to create " + socketPath + ".lock";
                return Outcome::kLockFailed;
            default:
                lockError_ = "cannot create " + socketPath + ".lock";
                return Outcome::kLockFailed;
        }
    }
    // Holding the lock, a socket file left here belongs to a process that died.
    QLocalServer::removeServer(QString::fromStdString(socketPath));
    // Takes effect only when set before listen.
    guard->server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&guard->server, &QLocalServer::newConnection, [this, server = &guard->server] {
        // One signal may stand for several waiting connections, so all are drained.
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            // Connected before the disconnect below, which may emit the signal at once.
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
            if (wakeHandler_) wakeHandler_();
        }
    });
    // A failure here still leaves this process first; only IsListening shows it.
    guard->server.listen(QString::fromStdString(socketPath));
    guard_ = std::move(guard);
    return Outcome::kFirst;
}

bool SingleInstance::IsListening() const {
    return guard_ && guard_->server.isListening();
}

bool SingleInstance::WakeRunningInstance() {
    const std::string socketPath = UserSocketPath(name_);
    if (socketPath.empty()) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    // True means that a server accepts connections there, not that its handler has run.
    const bool connected = socket.waitForConnected(kWakeConnectTimeoutMs);
    socket.abort();
    return connected;
}

}  // namespace vopa::platform
