#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace vopa::platform::testing {

// A TCP socket listening on 127.0.0.1 at a port the system chose. The caller
// owns `fd`; when the socket could not be set up, `fd` is closed and -1 and
// `port` is 0.
struct LoopbackListeningSocket {
    int fd = -1;
    uint16_t port = 0;
};

inline LoopbackListeningSocket ListenOnLoopback(int backlog) {
    LoopbackListeningSocket listening{socket(AF_INET, SOCK_STREAM, 0), 0};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listening.fd < 0 || bind(listening.fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listening.fd, backlog) != 0 ||
        getsockname(listening.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listening.fd >= 0) close(listening.fd);
        return {};
    }
    listening.port = ntohs(address.sin_port);
    return listening;
}

}  // namespace vopa::platform::testing
