#pragma once

#include <QString>

#include <cstdint>

namespace vopa {

// Splits "host", "host:port", "[v6 address]:port" or a bare IPv6 address.
// A missing port, port 0 or port text without digits gives `defaultPort`.
// Fails for an unclosed bracket, a host over 511 characters or a port
// outside 0 to 65535; the outputs are written only on success.
bool ParseHostPort(const QString& text, QString* host, uint16_t* port, uint16_t defaultPort);

}  // namespace vopa
