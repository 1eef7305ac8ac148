/*
 * Edits and reads the stored monitor layouts, which are nested as window mode, then monitor. Both
 * levels are searched linearly by exact id, and the first match wins. Saving a mode merges into
 * the entry found, and the result can then be written as one frame of limited size.
 */
#include "contacts/client_monitor_config.h"

#include "base/logging/logger.h"
#include "base/streams/growable_memory_stream.h"
#include "contacts/delimited_message.h"

// The component is fetched on first use and kept, so the logger is not needed during static
// initialisation.
const std::shared_ptr<vopa::LogComponent>& ClientMonitorConfigLog() {
    static const auto component = vopa::Logger::Instance()->GetComponent("clientmonitorconfig");
    return component;
}

namespace vopa::ClientMonitorConfig {

namespace {

// An unset monitor id reads as the empty string and so matches an empty monitorId.
client::RemoteMonitorConfig* FindMonitor(client::ConnectionMonitorConfig& layout, const std::string& monitorId) {
    for (auto& monitor : *layout.mutable_monitors()) {
        if (monitor.monitor_id() == monitorId) return &monitor;
    }
    return nullptr;
}

}  // namespace

std::string Serialize(const client::ConnectionMonitorConfigs& layouts) {
    GrowableMemoryStream stream(kMaximumFrameSize);
    // The stream's limit makes the write fail. Even empty layouts take one length byte, so an
    // empty string can only mean failure.
    if (!WriteDelimitedMessage(layouts, stream)) return {};
    return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Available());
}

const client::ConnectionMonitorConfig* FindConnection(const client::ConnectionMonitorConfigs& layouts,
                                                      const std::string& modeId) {
    for (const auto& layout : layouts.connections()) {
        if (layout.mode_id() == modeId) return &layout;
    }
    return nullptr;
}

client::ConnectionMonitorConfig* FindConnection(client::ConnectionMonitorConfigs& layouts, const std::string& modeId) {
    for (auto& layout : *layouts.mutable_connections()) {
        if (layout.mode_id() == modeId) return &layout;
    }
    return nullptr;
}

void SetConnection(client::ConnectionMonitorConfigs& layouts, const std::string& modeId,
                   const std::string& selectedMonitorId, const std::vector<client::RemoteMonitorConfig>& monitors) {
    client::ConnectionMonitorConfig* layout = FindConnection(layouts, modeId);
    if (layout == nullptr) {
        layout = layouts.add_connections();
        layout->set_mode_id(modeId);
    }
    // Stored as given, without checking that a monitor with this id exists.
    layout->set_selected_monitor_id(selectedMonitorId);
    for (const auto& monitor : monitors) {
        if (auto* stored = FindMonitor(*layout, monitor.monitor_id())) {
            // CopyFrom clears the stored monitor first, so fields missing from the new one do not
            // survive. Merging would keep them.
            stored->CopyFrom(monitor);
        } else {
            *layout->add_monitors() = monitor;
        }
    }
}

// A monitor stored under two modes is listed twice.
std::vector<std::pair<int32_t, int32_t>> GetMonitorSizes(const client::ConnectionMonitorConfigs& layouts) {
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (const auto& layout : layouts.connections()) {
        for (const auto& monitor : layout.monitors()) {
            // A window without a frame reads the empty default frame: (0, 0).
            sizes.emplace_back(monitor.frame().width(), monitor.frame().height());
        }
    }
    return sizes;
}

}  // namespace vopa::ClientMonitorConfig
