/*
 * Sends one request and blocks until one line comes back or the time runs out. Bytes received
 * beyond that line stay in a buffer that the next call searches first. Answers are paired with
 * requests by order alone, so calls on one client must not overlap.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vopa::platform::testing {

// A client of a JSON-lines command port on 127.0.0.1 (the test host's): one
// object a line each way, each answer waited for with a bound.
class JsonLineClient {
public:
    // When the connection fails the descriptor goes back to -1, which connected() reports and Run
    // answers with nothing.
    explicit JsonLineClient(uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    JsonLineClient(const JsonLineClient&) = delete;
    JsonLineClient& operator=(const JsonLineClient&) = delete;
    ~JsonLineClient() {
        if (fd_ >= 0) close(fd_);
    }

    bool connected() const { return fd_ >= 0; }

    // The answer to `request`, or none when the port said nothing in time.
    std::optional<nlohmann::json> Run(const nlohmann::json& request,
                                      std::chrono::milliseconds limit = std::chrono::seconds(40)) {
        if (fd_ < 0) return std::nullopt;
        const std::string line = request.dump() + "\n";
        for (size_t sent = 0; sent < line.size();) {
            // A send may take only part of the line, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error return instead of a SIGPIPE that would end the test process.
            const ssize_t n = send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return std::nullopt;
            sent += static_cast<size_t>(n);
        }
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const size_t end = pending_.find('\n'); end != std::string::npos) {
                std::string answer = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                // With exceptions off, a line that isn't JSON yields a discarded value rather than
                // an empty optional.
                return nlohmann::json::parse(answer, nullptr, false);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd readable{fd_, POLLIN, 0};
            // The time left is recomputed each round, so the limit bounds the whole wait and not
            // each chunk. It must be positive here, because poll takes a negative timeout as no
            // limit.
            if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buffer[65536];
            const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
            if (n <= 0) return std::nullopt;
            pending_.append(buffer, static_cast<size_t>(n));
        }
    }

private:
    int fd_ = -1;
    std::string pending_;
};

}  // namespace vopa::platform::testing
