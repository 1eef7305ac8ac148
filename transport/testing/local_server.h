#pragma once

#include <cstdint>
#include <string>

#include "connect/connect_server_info.h"

namespace vopa::transport::testing {

// A local server on 127.0.0.1 as a tunnel target lists it.
inline ConnectServerInfo LocalServer(const std::string& serverId, int64_t port) {
    ConnectServerInfo server;
    server.serverId = serverId;
    server.address = "127.0.0.1";
    server.port = port;
    return server;
}

}  // namespace vopa::transport::testing
