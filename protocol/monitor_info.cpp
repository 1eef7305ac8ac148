/*
 * Renders a monitor record as one line of text. The stream operator goes through ToString, whose
 * local stream keeps boolalpha from leaking into the caller's stream.
 */
#include "protocol/monitor_info.h"

#include <sstream>

std::string MonitorInfo::ToString() const {
    std::ostringstream out;
    out << std::boolalpha << "ID:" << ID << ", Origin:(" << Origin.x << ", " << Origin.y << "), Size:" << Size
        << ", PhysicalSize:" << PhysicalSize << ", Primary:" << Primary << ", Virtual: " << Virtual
        << "Orientation:" << Orientation << ", Scale:" << Scale;
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const MonitorInfo& monitor) { return out << monitor.ToString(); }
