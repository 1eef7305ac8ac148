#pragma once

// Test support (header only): drives a VncTestConnection over a TCP
// connection to a server on 127.0.0.1, with bounded waits.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "protocol/vnc/recording_vnc_callbacks.h"

namespace vopa::testing {

class VncSocketDriver {
public:
    explicit VncSocketDriver(VncTestConnection& connection) : connection_(connection) {}
    ~VncSocketDriver() {
        if (socket_ >= 0) close(socket_);
    }
    VncSocketDriver(const VncSocketDriver&) = delete;
    VncSocketDriver& operator=(const VncSocketDriver&) = delete;

    // Connects to 127.0.0.1:port, retrying for at most `limit` while the
    // server starts.
    bool Connect(uint16_t port, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
            close(socket_);
            socket_ = -1;
            if (std::chrono::steady_clock::now() > deadline) return false;
            usleep(20000);
        }
    }

    // Exchanges bytes until `done` holds, the context fails, the server
    // closes or `limit` passes; true when `done` held.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (!Flush()) return done();
            if (done()) return true;
            if (failed || closed) return false;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd readable{socket_, POLLIN, 0};
            if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return done();
            char buffer[65536];
            const ssize_t count = recv(socket_, buffer, sizeof buffer, 0);
            if (count <= 0) {
                closed = true;
                continue;
            }
            received += static_cast<size_t>(count);
            if (connection_.Feed(std::string_view(buffer, static_cast<size_t>(count))) < 0) failed = true;
        }
    }

    // Sends what the context has produced.
    bool Flush() {
        const std::string bytes = connection_.callbacks.TakeSent();
        size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t count = send(socket_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
            if (count <= 0) return false;
            written += static_cast<size_t>(count);
        }
        return true;
    }

    bool failed = false;
    bool closed = false;
    size_t received = 0;

private:
    VncTestConnection& connection_;
    int socket_ = -1;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
inline uint16_t FreeLoopbackPort() {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

}  // namespace vopa::testing
