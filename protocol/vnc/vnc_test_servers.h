/*
 * Runs VNC servers as child processes for tests to connect to on loopback. A constructor picks or
 * learns the port and launches the programs; the test then checks Ready() before it connects to
 * port(). A missing Xvnc, Xvfb or x11vnc leaves the object not ready instead of failing. The two
 * X-based servers also take an X display number and use its socket file in /tmp as the sign that
 * the display is up, while the Python server reports its port in its first line of output.
 */
#pragma once

// Test support (header only): the RFB servers the tests run on 127.0.0.1:
// TigerVNC's Xvnc, x11vnc on Xvfb, and our Python server for what neither
// speaks. Each is stopped when its object goes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/line_process.h"
#include "platform/testing/wait_for.h"
#include "protocol/vnc/vnc_socket_driver.h"

namespace vopa::testing {

using platform::testing::LineProcess;

// A server program with its output dropped. Stopping asks it to end and
// kills it when it has not ended within three seconds (x11vnc may hang in
// its clean-up).
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> arguments) {
        // posix_spawn wants mutable char pointers ended by a null. They point into `arguments`, a
        // copy owned by this constructor, which outlives the call.
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // posix_spawn does not search PATH, so argv[0] must be the path of the program. A pid_ of
        // -1 marks a failed launch for started() and Stop().
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool started() const { return pid_ > 0; }

    void Stop() {
        // Makes a second call harmless: the destructor calls Stop() again, and a pid that has been
        // reaped may by then belong to another process.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // With WNOHANG, 0 means the child is still running. Once it has ended, the same call reaps
        // it and the loop stops; an error of -1 stops it too.
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                // SIGKILL cannot be caught, so this blocking wait ends soon, and it leaves no
                // zombie behind.
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// An X display number that no server on this machine holds now.
inline int FreeDisplayNumber() {
    // Starting from the pid spreads test processes that run at the same time over different
    // numbers: pid 1234 starts at 40 + 34 = 74. A number is passed over when either its lock file
    // or its socket exists.
    for (int display = 40 + getpid() % 400;; ++display) {
        const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
        const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(display);
        if (access(lock.c_str(), F_OK) != 0 && access(socketPath.c_str(), F_OK) != 0) return display;
    }
}

inline bool DisplayUp(int display) {
    return access(("/tmp/.X11-unix/X" + std::to_string(display)).c_str(), F_OK) == 0;
}

// TigerVNC's X server with its own display, listening on 127.0.0.1.
class XvncServer {
public:
    static constexpr const char* kProgram = "/usr/bin/Xvnc";

    explicit XvncServer(std::vector<std::string> options, int width = 320, int height = 240)
        : display_(FreeDisplayNumber()), port_(FreeLoopbackPort()) {
        std::vector<std::string> arguments = {kProgram, ":" + std::to_string(display_), "-rfbport",
                                              std::to_string(port_), "-localhost", "-interface", "127.0.0.1",
                                              "-geometry", std::to_string(width) + "x" + std::to_string(height),
                                              "-depth", "24", "-desktop", "vopa test", "-nolisten", "tcp"};
        // The caller's options follow the defaults. If the program cannot be run, process_ stays
        // null, which Ready() reports as false.
        arguments.insert(arguments.end(), options.begin(), options.end());
        if (access(kProgram, X_OK) == 0) process_ = std::make_unique<ServerProcess>(arguments);
    }

    // False when the program is missing or did not come up within 10 seconds.
    bool Ready() const {
        // Waits for the X display socket, not for the RFB port, so a client should still retry its
        // connection as VncSocketDriver::Connect does.
        return process_ && process_->started() && platform::testing::WaitFor([this] { return DisplayUp(display_); });
    }
    uint16_t port() const { return port_; }
    std::string display() const { return ":" + std::to_string(display_); }

private:
    int display_;
    uint16_t port_;
    std::unique_ptr<ServerProcess> process_;
};

// x11vnc sharing an Xvfb display.
class X11vncServer {
public:
    X11vncServer(int width = 200, int height = 100) : display_(FreeDisplayNumber()), port_(FreeLoopbackPort()) {
        const std::string display = ":" + std::to_string(display_);
        if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/x11vnc", X_OK) != 0) return;
        xvfb_ = std::make_unique<ServerProcess>(std::vector<std::string>{
            "/usr/bin/Xvfb", display, "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
            "-nolisten", "tcp"});
        // x11vnc attaches to an existing display, so Xvfb must be up first. On a time-out x11vnc_
        // stays null and Ready() is false, while the destructor still stops Xvfb.
        if (!platform::testing::WaitFor([this] { return DisplayUp(display_); })) return;
        x11vnc_ = std::make_unique<ServerProcess>(std::vector<std::string>{
            "/usr/bin/x11vnc", "-display", display, "-rfbport", std::to_string(port_), "-localhost", "-nopw",
            "-forever", "-shared", "-quiet", "-desktop", "x11vnc test"});
    }
    ~X11vncServer() {
        // x11vnc first, while its display is still there.
        x11vnc_.reset();
        xvfb_.reset();
    }

    // Does not wait: this holds as soon as x11vnc has been spawned, possibly before it accepts
    // connections.
    bool Ready() const { return x11vnc_ && x11vnc_->started(); }
    uint16_t port() const { return port_; }

private:
    int display_;
    uint16_t port_;
    std::unique_ptr<ServerProcess> xvfb_;
    std::unique_ptr<ServerProcess> x11vnc_;
};

// testing/peers/rfb_server: one client, one JSON line per event.
class PythonRfbServer {
public:
    explicit PythonRfbServer(const std::vector<std::string>& options) {
        // -B keeps Python from writing bytecode files. The inline script puts the peers directory
        // on the module path and runs rfb_server as the main program; the options appended below
        // reach it through sys.argv.
        std::vector<std::string> arguments = {
            VOPA_SYSTEM_PYTHON3, "-B", "-c",
            "import runpy, sys; sys.path.insert(0, '" VOPA_PEERS_DIR "'); "
            "runpy.run_module('rfb_server', run_name='__main__', alter_sys=True)"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        process_ = std::make_unique<LineProcess>(arguments);
        // The port has to come from this first line. With {"port": 5901} the text after the key is
        // "5901}", and stoi stops at the brace. The key includes the space after the colon, so the
        // server's JSON spacing matters. Without a line or a key, port_ stays 0 and Ready() is
        // false.
        const std::optional<std::string> listening = process_->ReadLine(std::chrono::seconds(10));
        const std::string key = "\"port\": ";
        if (listening && listening->find(key) != std::string::npos) {
            port_ = static_cast<uint16_t>(std::stoi(listening->substr(listening->find(key) + key.size())));
        }
    }
    ~PythonRfbServer() { process_->Terminate(); }

    bool Ready() const { return port_ != 0; }
    uint16_t port() const { return port_; }

    // Reads event lines until one holds `text`; false after `limit`.
    bool WaitForLine(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        // One deadline covers the whole call, so a stream of other events cannot extend the wait.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            const std::optional<std::string> line = process_->ReadLine(left);
            if (!line) return false;
            // Lines that do not match are kept as well, so a test can inspect them later; a later
            // call reads only new lines and does not search these again.
            lines.push_back(*line);
            if (line->find(text) != std::string::npos) return true;
        }
    }

    std::vector<std::string> lines;

private:
    std::unique_ptr<LineProcess> process_;
    uint16_t port_ = 0;
};

}  // namespace vopa::testing
