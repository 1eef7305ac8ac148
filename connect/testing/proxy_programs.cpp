/*
 * Runs the tinyproxy and microsocks programs for tests and finds out which loopback port each one
 * serves. Both constructors pick a free port, hand it to the program through a config file or
 * arguments, then try connecting until it accepts. The port is stored only after that, so port()
 * stays 0 when the program did not start or never began to listen.
 */
#include "connect/testing/proxy_programs.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "platform/testing/wait_for.h"

namespace vopa::testing {
namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool Accepts(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// The port once the program listens on it, else 0.
uint16_t WhenListening(uint16_t port) {
    return platform::testing::WaitFor([port] { return Accepts(port); }) ? port : 0;
}

}  // namespace

// Binding to port 0 makes the kernel choose a port, and getsockname reads the choice back. The
// socket is closed before returning so that the proxy can bind the same port.
uint16_t UnusedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

TinyProxy::TinyProxy() {
    const uint16_t port = UnusedLoopbackPort();
    // Written before the launch because the program gets this path with -c. The log goes into the
    // same folder, where Log() looks for it.
    const std::string config = folder_.WriteFile("tinyproxy.conf", "Port " + std::to_string(port) +
                                                                       "\nListen 127.0.0.1\nAllow 127.0.0.1\n"
                                                                       "Timeout 60\nMaxClients 16\nLogLevel Info\n"
                                                                       "LogFile \"" + folder_.Child("tinyproxy.log") + "\"\n");
    process_ = std::make_unique<platform::testing::LineProcess>(
        std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", config});
    // A program that did not start is not waited for.
    if (process_->started()) port_ = WhenListening(port);
}

// Reads the file afresh on each call; a log that cannot be opened gives an empty string.
std::string TinyProxy::Log() const {
    std::ifstream in(folder_.Child("tinyproxy.log"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

MicroSocks::MicroSocks(const std::string& user, const std::string& password) {
    const uint16_t port = UnusedLoopbackPort();
    process_ = std::make_unique<platform::testing::LineProcess>(std::vector<std::string>{
        "/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port), "-u", user, "-P", password});
    if (process_->started()) port_ = WhenListening(port);
}

}  // namespace vopa::testing
