#include "ui/shell/parse_host_port.h"

#include <cstdlib>

namespace vopa {

namespace {

constexpr int kMaxHostLength = 511;

// atoi's reading: leading digits after an optional sign, 0 without any;
// strtoll saturates where atoi would overflow.
long long PortNumber(const QString& text) { return std::strtoll(text.toStdString().c_str(), nullptr, 10); }

}  // namespace

bool ParseHostPort(const QString& text, QString* host, uint16_t* port, uint16_t defaultPort) {
    QString hostPart;
    QString portText;
    if (text.startsWith('[')) {
        const int close = text.indexOf(']');
        if (close < 0) return false;
        hostPart = text.mid(1, close - 1);
        if (close + 1 < text.size() && text[close + 1] == ':') portText = text.mid(close + 2);
    } else {
        const int colons = text.count(':');
        if (colons != 1) {
            hostPart = text;
        } else {
            const int colon = text.indexOf(':');
            hostPart = text.left(colon);
            portText = text.mid(colon + 1);
        }
    }
    if (hostPart.size() > kMaxHostLength) return false;
    const long long number = PortNumber(portText);
    if (number < 0 || number > 65535) return false;
    *host = hostPart;
    *port = number == 0 ? defaultPort : static_cast<uint16_t>(number);
    return true;
}

}  // namespace vopa
