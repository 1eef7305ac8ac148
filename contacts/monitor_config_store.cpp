#include "contacts/monitor_config_store.h"

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/logging/log.h"
#include "base/streams/static_memory_stream.h"
#include "contacts/client_monitor_config.h"
#include "contacts/delimited_message.h"

namespace vopa {

MonitorConfigStore::MonitorConfigStore(PreferenceBlobs& preferences, std::shared_ptr<LogComponent> log)
    : preferences_(preferences), log_(std::move(log)) {}

std::string MonitorConfigStore::ValueName(const std::string& uniqueId) {
    return fmt::format("Monitor-Config-{}", uniqueId);
}

client::ConnectionMonitorConfigs MonitorConfigStore::Get(const std::string& uniqueId) const {
    client::ConnectionMonitorConfigs layouts;
    const std::string bytes = preferences_.GetBlob(ValueName(uniqueId), "");
    if (bytes.empty()) return layouts;
    StaticMemoryStream stream{std::string_view(bytes)};
    // The blob is whole: a frame it does not complete is as bad as one that does not parse.
    if (ReadDelimitedMessage(ClientMonitorConfigLog(), stream, layouts) != proto::FrameStatus::Parsed) {
        VOPA_LOG_ERROR(log_, "Could not deserialized config");
    }
    return layouts;
}

void MonitorConfigStore::Save(const std::string& uniqueId, const client::ConnectionMonitorConfigs& layouts) {
    preferences_.SetBlob(ValueName(uniqueId), ClientMonitorConfig::Serialize(layouts));
}

void MonitorConfigStore::Delete(const std::string& uniqueId) { preferences_.DeleteValue(ValueName(uniqueId)); }

}  // namespace vopa
