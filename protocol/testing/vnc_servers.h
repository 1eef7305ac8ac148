#pragma once

// VNC servers of Debian for the decoder tests and benchmarks, started on
// 127.0.0.1 and stopped when their object goes: TigerVNC's Xvnc, and
// x11vnc serving an Xvfb display. Each runs an X display of its own that
// the test draws on and screenshots.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/line_process.h"
#include "platform/testing/run_program.h"
#include "platform/testing/wait_for.h"

namespace vopa::testing {

// A TCP port on 127.0.0.1 that is free right now.
inline uint16_t FreeTcpPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Runs an X client on `display` to its end; its exit code, or -1.
inline int RunOnDisplay(const std::string& display, std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "DISPLAY=" + display});
    const auto result = platform::testing::RunProgram(args);
    return result ? result->exitCode : -1;
}

// The display's root window as red, green, blue, alpha bytes (xwd and
// ImageMagick); empty when the screenshot failed.
inline std::string Screenshot(const std::string& display) {
    const auto result = platform::testing::RunProgram(
        {"sh", "-c", "xwd -root -silent -display " + display + " | convert xwd:- -depth 8 rgba:-"});
    return result && result->exitCode == 0 ? result->output : std::string();
}

// An X server started with -displayfd, which names the display it chose.
class XServerProcess {
public:
    explicit XServerProcess(std::vector<std::string> args)
        : process_(std::make_unique<platform::testing::LineProcess>(std::move(args))) {
        if (const auto number = process_->ReadLine(std::chrono::seconds(15)); number && !number->empty()) {
            display_ = ":" + *number;
        }
    }
    XServerProcess(const XServerProcess&) = delete;
    XServerProcess& operator=(const XServerProcess&) = delete;
    ~XServerProcess() { process_->Terminate(std::chrono::seconds(5)); }

    // Empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    std::unique_ptr<platform::testing::LineProcess> process_;
    std::string display_;
};

// TigerVNC's Xvnc without authentication on 127.0.0.1.
class XvncServer {
public:
    XvncServer(int width, int height, std::vector<std::string> options = {})
        : port_(FreeTcpPort()), server_(Arguments(width, height, port_, std::move(options))) {}

    bool started() const { return !server_.display().empty() && WaitForPort(port_); }
    const std::string& display() const { return server_.display(); }
    uint16_t port() const { return port_; }

    static bool WaitForPort(uint16_t port) {
        return platform::testing::WaitFor([port] {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port);
            const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(fd);
            return open;
        });
    }

private:
    static std::vector<std::string> Arguments(int width, int height, uint16_t port, std::vector<std::string> options) {
        std::vector<std::string> args = {"/usr/bin/Xvnc",   "-displayfd", "1",       "-rfbport",
                                         std::to_string(port), "-interface", "127.0.0.1", "-SecurityTypes",
                                         "None",            "-geometry",  std::to_string(width) + "x" + std::to_string(height),
                                         "-depth",          "24",         "-nolisten", "tcp",
                                         "-AlwaysShared",   "-Log",       "*:stderr:0"};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }

    uint16_t port_;
    XServerProcess server_;
};

// x11vnc serving an Xvfb display, without a password, on 127.0.0.1.
class X11vncServer {
public:
    X11vncServer(int width, int height)
        : port_(FreeTcpPort()),
          xvfb_({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
                 std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"}) {
        if (xvfb_.display().empty()) return;
        x11vnc_ = std::make_unique<platform::testing::LineProcess>(std::vector<std::string>{
            "/usr/bin/x11vnc", "-display", xvfb_.display(), "-rfbport", std::to_string(port_), "-localhost",
            "-nopw", "-forever", "-shared", "-quiet", "-noxdamage", "-ncache", "0"});
    }
    X11vncServer(const X11vncServer&) = delete;
    X11vncServer& operator=(const X11vncServer&) = delete;
    ~X11vncServer() {
        if (x11vnc_) x11vnc_->Terminate(std::chrono::seconds(3));  // x11vnc may hang in its clean-up
    }

    bool started() const { return x11vnc_ && x11vnc_->started() && XvncServer::WaitForPort(port_); }
    const std::string& display() const { return xvfb_.display(); }
    uint16_t port() const { return port_; }

private:
    uint16_t port_;
    XServerProcess xvfb_;
    std::unique_ptr<platform::testing::LineProcess> x11vnc_;
};

}  // namespace vopa::testing
