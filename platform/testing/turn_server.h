#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/line_process.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa::platform::testing {

// coturn listening on `address` (127.0.0.1 unless given), UDP only, with
// one long-term user, relaying from 127.0.0.1 to loopback peers too; its
// log (verbose, so that it shows every allocation and binding) is read on
// standard output. Stopped when the object goes.
class TurnServer {
public:
    static constexpr char kUser[] = "vopa";
    static constexpr char kPassword[] = "relay-secret";

    explicit TurnServer(const std::string& address = "127.0.0.1")
        : address_(address),
          process_(std::make_unique<LineProcess>(std::vector<std::string>{
              "/usr/bin/turnserver", "-n", "-v", "--listening-ip=" + address, "--relay-ip=127.0.0.1",
              "--listening-port=" + std::to_string(port_), "--lt-cred-mech",
              std::string("--user=") + kUser + ":" + kPassword, "--realm=vopa.test", "--allow-loopback-peers",
              "--no-cli", "--no-tls", "--no-dtls", "--log-file=stdout", "--simple-log",
              "--pidfile=" + state_.Child("pid"), "--userdb=" + state_.Child("db"),
              "--min-port=" + std::to_string(port_ + 1), "--max-port=" + std::to_string(port_ + 200)})) {}
    TurnServer(const TurnServer&) = delete;
    TurnServer& operator=(const TurnServer&) = delete;
    ~TurnServer() { process_->Terminate(); }

    bool started() const { return process_->started(); }
    // Reads coturn's log until it serves; false when it did not within the limit.
    bool WaitUntilServing(std::chrono::seconds limit = std::chrono::seconds(10)) {
        return WaitForLog("Total General servers", limit);
    }
    // Reads coturn's log on to a line holding `text`.
    bool WaitForLog(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(10)) {
        for (;;) {
            const auto line = process_->ReadLine(limit);
            if (!line) return false;
            if (line->find(text) != std::string::npos) return true;
        }
    }
    int port() const { return port_; }
    std::string url() const { return "turn:" + address_ + ":" + std::to_string(port_) + "?transport=udp"; }

    // A UDP port on 127.0.0.1 that is free right now.
    static int FreeUdpPort() {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }

private:
    const std::string address_;
    const int port_ = FreeUdpPort();
    ScopedTempDir state_;
    std::unique_ptr<LineProcess> process_;
};

}  // namespace vopa::platform::testing
