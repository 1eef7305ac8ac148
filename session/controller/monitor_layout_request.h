#pragma once

#include <QRect>
#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/monitor_info.h"

namespace vopa {

// What the size asked of the host for one window depends on.
struct MonitorSizingFacts {
    // The record's "MatchScreenResolution" and "ServerStartInWindowType".
    bool matchScreenResolution = false;
    int32_t startWindowType = 0;
    bool firstFrameReceived = false;
    // The host follows the window's size (its capability bit 5).
    bool hostResizes = false;
    // The local screen that holds the window, whole and without panels.
    QSize screenSize;
    QSize availableSize;
    // The window's client area, menu bar included.
    QSize windowSize;
    int menuBarHeight = 0;
    // The record's "ResolutionWidth" x "ResolutionHeight".
    QSize fixedSize;
};

// Before the first picture the screen decides (whole for a full-screen
// start, else its free area below the menu bar); afterwards the window's own
// picture area, when the host can follow it. Otherwise the record's size.
QSize RequestedMonitorSize(const MonitorSizingFacts& facts);

// A menu bar not laid out yet (its bottom just above its top) counts with
// the height the main window recorded for its own.
int EffectiveMenuBarHeight(const QRect& menuBar, int recordedHeight);

// The entry asked of the host for the window of `monitorId`.
MonitorInfo RequestedMonitor(const std::string& monitorId, const QSize& size);

// The entries one a line, as logged.
std::string DescribeMonitorLayout(const std::vector<MonitorInfo>& layout);

}  // namespace vopa
