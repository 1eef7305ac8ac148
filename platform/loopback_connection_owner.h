#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace vopa::platform {

// The user owning the socket that connected from 127.0.0.1:`connectingPort`
// to 127.0.0.1:`listeningPort` on this computer, from the kernel's table of
// TCP sockets (/proc/net/tcp); none when no such socket is listed.
std::optional<uid_t> LoopbackConnectionOwner(uint16_t connectingPort, uint16_t listeningPort);

// The same lookup in the text of such a table.
std::optional<uid_t> FindLoopbackConnectionOwner(std::string_view table, uint16_t connectingPort,
                                                 uint16_t listeningPort);

}  // namespace vopa::platform
