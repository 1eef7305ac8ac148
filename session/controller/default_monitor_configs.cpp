/*
 * Builds the monitor layouts that apply when none is stored: a single window for all displays, or
 * a window per remote monitor. Both take the window state from the record's start type.
 */
#include "session/controller/default_monitor_configs.h"

#include "contacts/client_monitor_config.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact_codes.h"

namespace vopa {

client::ConnectionMonitorConfig DefaultAllMonitorsConfig(const std::string& selectedDisplayId,
                                                         int32_t startWindowType) {
    client::ConnectionMonitorConfig config;
    config.set_mode_id(ClientMonitorConfig::kWindowAllMonitorsModeId);
    config.set_selected_monitor_id(selectedDisplayId);
    // The single entry describes the one window; it gets no monitor id or local screen.
    config.add_monitors()->set_window_state(startWindowType == start_window::kFullScreen
                                                ? client::RemoteMonitorConfig::FULL_SCREEN
                                                : client::RemoteMonitorConfig::WINDOWED);
    return config;
}

client::ConnectionMonitorConfig DefaultPerMonitorConfig(std::size_t localScreens,
                                                        const std::vector<std::string>& remoteMonitorIds,
                                                        int32_t startWindowType) {
    client::ConnectionMonitorConfig config;
    config.set_selected_monitor_id(contact_keys::kAllDisplays);
    // With 2 remote monitors and 1 local screen, the result has the selection but no monitor
    // entries.
    if (remoteMonitorIds.empty() || localScreens < remoteMonitorIds.size()) return config;
    for (std::size_t i = 0; i < remoteMonitorIds.size(); ++i) {
        client::RemoteMonitorConfig& monitor = *config.add_monitors();
        monitor.set_monitor_id(remoteMonitorIds[i]);
        // Screens are numbered from 0 in list order: with 2 monitors and 3 local screens, "0" and
        // "1" are used and the third stays free.
        monitor.set_local_screen(std::to_string(i));
        if (startWindowType == start_window::kFullScreen)
            monitor.set_window_state(client::RemoteMonitorConfig::FULL_SCREEN);
    }
    return config;
}

}  // namespace vopa
