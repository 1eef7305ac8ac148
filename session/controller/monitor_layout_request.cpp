/*
 * Works out what one window asks of the host, from passed values alone. The caller settles the
 * menu bar's height first, puts it among the facts, and makes an entry from the size that comes
 * back.
 */
#include "session/controller/monitor_layout_request.h"

#include <fmt/format.h>

#include "contacts/server_contact_codes.h"

namespace vopa {

QSize RequestedMonitorSize(const MonitorSizingFacts& facts) {
    // The width is 0, so subtracting this takes off height only: 1920x1040 less a bar of 24 is
    // 1920x1016.
    const QSize belowMenuBar(0, facts.menuBarHeight);
    // From the first frame on, the start type and the screen's sizes no longer count.
    if (facts.firstFrameReceived)
        return facts.hostResizes && facts.matchScreenResolution ? facts.windowSize - belowMenuBar : facts.fixedSize;
    if (!facts.matchScreenResolution) return facts.fixedSize;
    if (facts.startWindowType == start_window::kFullScreen) return facts.screenSize;
    return facts.availableSize - belowMenuBar;
}

int EffectiveMenuBarHeight(const QRect& menuBar, int recordedHeight) {
    // QRect::bottom() is top + height - 1, so the test is true for a height of 0, whatever the
    // width. A default QRect has top 0 and bottom -1.
    return menuBar.bottom() == menuBar.top() - 1 ? recordedHeight : menuBar.height();
}

MonitorInfo RequestedMonitor(const std::string& monitorId, const QSize& size) {
    MonitorInfo monitor;
    monitor.ID = monitorId;
    monitor.Size = {size.width(), size.height()};
    // Set for each window's entry, also when a layout has several. Origin and PhysicalSize keep
    // their defaults.
    monitor.Primary = true;
    monitor.Virtual = false;
    monitor.Orientation = 0;
    monitor.Scale = 100;
    return monitor;
}

std::string DescribeMonitorLayout(const std::vector<MonitorInfo>& layout) {
    std::string text;
    for (const MonitorInfo& m : layout) {
        text += fmt::format(
            "\nID:{}, Origin:(x:{}, y:{}), Size:(w:{}, h:{}), PhysicalSize:(w:{}, h:{}), Primary:{}, Virtual: {}"
            "Orientation:{}, Scale:{}",
            m.ID, m.Origin.x, m.Origin.y, m.Size.width, m.Size.height, m.PhysicalSize.width, m.PhysicalSize.height,
            m.Primary, m.Virtual, m.Orientation, m.Scale);
    }
    return text;
}

}  // namespace vopa
