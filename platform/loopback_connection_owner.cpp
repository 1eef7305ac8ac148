/*
 * Tells which local user opened a loopback TCP connection by finding the connection's row in the
 * kernel's socket table and reading its uid. The lookup for callers reads the whole table into a
 * string and passes it to the text search, so the matching also works on a fixed table.
 */
#include "platform/loopback_connection_owner.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace vopa::platform {
namespace {

// 127.0.0.1 as the table writes it: the address's bytes in the kernel's
// (little-endian) order, then the port in hex.
std::string LoopbackEndpoint(uint16_t port) {
    char text[16];
    // Port 40000 gives "0100007F:9C40". With the terminator that is 14 bytes, so it fits the
    // array.
    std::snprintf(text, sizeof(text), "0100007F:%04X", port);
    return text;
}

}  // namespace

std::optional<uid_t> FindLoopbackConnectionOwner(std::string_view table, uint16_t connectingPort,
                                                 uint16_t listeningPort) {
    const std::string local = LoopbackEndpoint(connectingPort);
    const std::string remote = LoopbackEndpoint(listeningPort);
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);  // the column names
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, localAddress, remoteAddress, state, queues, timer, retransmits;
        uid_t uid = 0;
        if (!(fields >> slot >> localAddress >> remoteAddress >> state >> queues >> timer >> retransmits >> uid)) {
            continue;
        }
        // A loopback connection has a row for each end, with the addresses swapped, so comparing
        // both picks the connecting side.
        if (localAddress == local && remoteAddress == remote) return uid;
    }
    return std::nullopt;
}

std::optional<uid_t> LoopbackConnectionOwner(uint16_t connectingPort, uint16_t listeningPort) {
    std::ifstream file("/proc/net/tcp");
    const std::string table{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return FindLoopbackConnectionOwner(table, connectingPort, listeningPort);
}

}  // namespace vopa::platform
