#pragma once

#include <memory>
#include <string>

#include "base/logging/log_component.h"
#include "contacts/preference_blobs.h"
#include "contacts/proto/monitor_config.pb.h"

namespace vopa {

// Keeps each computer's monitor layouts as one blob, "Monitor-Config-"
// followed by the computer's unique id, in the preferences.
class MonitorConfigStore {
public:
    // `log` is the preferences' component, on which unreadable blobs are reported.
    MonitorConfigStore(PreferenceBlobs& preferences, std::shared_ptr<LogComponent> log);

    static std::string ValueName(const std::string& uniqueId);

    // The stored layouts; empty when there are none. A blob that does not
    // parse is logged and yields what the parser left.
    client::ConnectionMonitorConfigs Get(const std::string& uniqueId) const;
    // Replaces the stored layouts. Layouts too large to store leave an empty
    // value, which reads as none.
    void Save(const std::string& uniqueId, const client::ConnectionMonitorConfigs& layouts);
    void Delete(const std::string& uniqueId);

private:
    PreferenceBlobs& preferences_;
    const std::shared_ptr<LogComponent> log_;
};

}  // namespace vopa
