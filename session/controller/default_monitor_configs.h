#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contacts/proto/monitor_config.pb.h"

namespace vopa {

// The layouts used while none is stored for a window mode. `startWindowType`
// is the record's "ServerStartInWindowType": a full-screen start (1) opens
// the windows full screen.

// One window for all displays, showing `selectedDisplayId`.
client::ConnectionMonitorConfig DefaultAllMonitorsConfig(const std::string& selectedDisplayId,
                                                         int32_t startWindowType);

// A window per remote monitor, the i-th on local screen i, when there are
// enough local screens; otherwise no window is placed.
client::ConnectionMonitorConfig DefaultPerMonitorConfig(std::size_t localScreens,
                                                        const std::vector<std::string>& remoteMonitorIds,
                                                        int32_t startWindowType);

}  // namespace vopa
