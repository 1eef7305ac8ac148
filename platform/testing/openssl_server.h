/*
 * Starts the server on port 0, so that the system picks a free one, and learns the choice from the
 * server's own output. The constructor blocks until that line arrives, so a nonzero port means the
 * server is already listening.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/line_process.h"

namespace vopa::platform::testing {

// openssl s_server on 127.0.0.1, answering every line reversed; `arguments`
// add its certificate, protocol and stapling options. port() is 0 when it
// did not start.
class OpensslServer {
public:
    explicit OpensslServer(std::vector<std::string> arguments) : process_(Command(std::move(arguments))) {
        while (const auto line = process_.ReadLine(std::chrono::seconds(10))) {
            const std::string prefix = "ACCEPT 127.0.0.1:";
            if (line->rfind(prefix, 0) == 0) {
                port_ = static_cast<uint16_t>(std::stoi(line->substr(prefix.size())));
                break;
            }
        }
    }
    ~OpensslServer() { process_.Terminate(); }
    OpensslServer(const OpensslServer&) = delete;
    OpensslServer& operator=(const OpensslServer&) = delete;

    uint16_t port() const { return port_; }

private:
    static std::vector<std::string> Command(std::vector<std::string> arguments) {
        std::vector<std::string> command{"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:0", "-rev"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }

    LineProcess process_;
    uint16_t port_ = 0;
};

}  // namespace vopa::platform::testing
