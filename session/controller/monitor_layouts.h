#pragma once

#include <QSize>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contacts/proto/monitor_config.pb.h"
#include "protocol/monitor_info.h"
#include "session/controller/local_screens.h"
#include "session/resolution_list.h"

namespace vopa {

class LogComponent;
class PlacedWindow;
class Preferences;
class RDSession;

// One session's window placements and display sizes: the layout asked of
// the host, the modes offered to virtual monitors, and each computer's
// stored window placements per window mode, saved and restored. GUI thread.
class MonitorLayouts {
public:
    struct Dependencies {
        // The local screens now; the application's by default.
        std::function<std::vector<ScreenArea>()> screens;
        // The size of a remote monitor's picture; (0, 0) before the first.
        std::function<QSize(const std::string& monitorId)> remoteMonitorSize;
        // Whether the session showed its first picture; nothing is saved before.
        std::function<bool()> firstFrameReceived;
        // A window left full screen to be placed as stored.
        std::function<void(PlacedWindow& window)> fullScreenLeft;
    };

    MonitorLayouts(std::shared_ptr<LogComponent> log, std::shared_ptr<RDSession> session, Preferences& preferences,
                   Dependencies dependencies);

    // Asks the host for one monitor per window, sized by the record's rule;
    // the session keeps the request for its next connection.
    void SendMonitorLayout(const std::vector<PlacedWindow*>& windows);
    // Offers the host the virtual monitors the record asks for, or none.
    void UpdateVirtualMonitorResolutions();
    std::vector<DisplayResolution> GetResolutionChoices() const;

    // Stores where `windows` are under `modeId`; windows stored before and
    // not given stay as they were.
    void SaveMonitorConfig(const std::string& modeId, const std::vector<PlacedWindow*>& windows);
    client::RemoteMonitorConfig MakeRemoteMonitorConfig(const PlacedWindow& window) const;
    client::ConnectionMonitorConfig DefaultAllMonitorsConfig() const;
    client::ConnectionMonitorConfig DefaultPerMonitorConfig() const;
    // The stored layout of `modeId`, else the mode's default.
    client::ConnectionMonitorConfig StoredOrDefaultConfig(const std::string& modeId) const;

    // Places each window as `config` stores its monitor, or fits it to its
    // remote monitor when it stores none.
    void ApplyMonitorConfig(const client::ConnectionMonitorConfig& config, const std::vector<PlacedWindow*>& windows);
    void ApplyRemoteMonitorConfig(PlacedWindow& window, const client::RemoteMonitorConfig& config);

private:
    void FitToRemoteMonitor(PlacedWindow& window, int screenNumber);

    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<RDSession> session_;
    Preferences& preferences_;
    Dependencies dependencies_;
};

}  // namespace vopa
