#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/logging/log_component.h"
#include "contacts/proto/monitor_config.pb.h"

// The component "clientmonitorconfig", on which unreadable layouts are reported.
const std::shared_ptr<vopa::LogComponent>& ClientMonitorConfigLog();

// Finding, merging, serialising and measuring the stored monitor layouts of
// one computer.
namespace vopa::ClientMonitorConfig {

// The window modes of the session windows. Both are stored data, spelled
// exactly as stored.
inline constexpr char kWindowPerMonitorModeId[] = "com.quorix.windowpermonitor";
inline constexpr char kWindowAllMonitorsModeId[] = "com.qourix.windowallmonitors";

// The largest frame that Serialize produces.
inline constexpr uint64_t kMaximumFrameSize = 0x200000;

// One length-delimited frame of `layouts`; empty when it exceeds the maximum.
std::string Serialize(const client::ConnectionMonitorConfigs& layouts);

// The first layout whose mode id equals `modeId` byte for byte, or null.
const client::ConnectionMonitorConfig* FindConnection(const client::ConnectionMonitorConfigs& layouts,
                                                      const std::string& modeId);
client::ConnectionMonitorConfig* FindConnection(client::ConnectionMonitorConfigs& layouts, const std::string& modeId);

// Stores the layout of one mode: the mode's entry (made when missing) takes
// the selected id; each given monitor replaces the stored one with its id or
// is appended. Stored monitors not given, and other modes, stay as they are.
void SetConnection(client::ConnectionMonitorConfigs& layouts, const std::string& modeId,
                   const std::string& selectedMonitorId, const std::vector<client::RemoteMonitorConfig>& monitors);

// (width, height) of every stored window in order; (0, 0) for one without a frame.
std::vector<std::pair<int32_t, int32_t>> GetMonitorSizes(const client::ConnectionMonitorConfigs& layouts);

}  // namespace vopa::ClientMonitorConfig
