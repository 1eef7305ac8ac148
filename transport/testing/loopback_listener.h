#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/testing/loopback_listening_socket.h"

namespace vopa::transport::testing {

// A TCP listener on 127.0.0.1 with a free port, served by the test's own
// blocking calls with bounded waits.
class LoopbackListener {
public:
    explicit LoopbackListener(int backlog = 8) {
        const platform::testing::LoopbackListeningSocket listening = platform::testing::ListenOnLoopback(backlog);
        fd_ = listening.fd;
        port_ = listening.port;
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener() {
        if (accepted_ >= 0) close(accepted_);
        close(fd_);
    }

    uint16_t port() const { return port_; }

    // The next connection, or -1 when none came in time; closed with the listener.
    int Accept(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        pollfd readable{fd_, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(limit.count())) != 1) return -1;
        if (accepted_ >= 0) close(accepted_);
        accepted_ = accept(fd_, nullptr, nullptr);
        return accepted_;
    }
    void CloseAccepted() {
        if (accepted_ >= 0) close(accepted_);
        accepted_ = -1;
    }

private:
    int fd_ = -1;
    int accepted_ = -1;
    uint16_t port_ = 0;
};

// Reads `count` bytes from `fd` within `limit`; fewer when the time ran out or the peer closed.
inline std::string ReadBytes(int fd, size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (bytes.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) != 1) break;
        char buffer[65536];
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (got <= 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    return bytes;
}

// A blocking client connection to 127.0.0.1:`port` with no delay; -1 on failure.
inline int ConnectLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Writes all of `bytes` to the blocking `fd`; false when a write fails.
inline bool WriteAll(int fd, const std::string& bytes) {
    size_t offset = 0;
    while (offset < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + offset, bytes.size() - offset);
        if (count <= 0) return false;
        offset += static_cast<size_t>(count);
    }
    return true;
}

}  // namespace vopa::transport::testing
