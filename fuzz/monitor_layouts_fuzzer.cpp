// Stored monitor layouts: any blob reads as layouts (what the parser left of
// a bad one), measuring and changing them does no harm, and whole layouts
// changed and saved read back the same. The same bytes as a stream of delimited frames are
// read frame by frame until the stream is lost or used up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/logging/logger.h"
#include "base/streams/static_memory_stream.h"
#include "contacts/client_monitor_config.h"
#include "contacts/delimited_message.h"
#include "contacts/monitor_config_store.h"
#include "contacts/testing/fake_preference_blobs.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "proto/frame_reader.h"

using vopa::fuzz::Require;
namespace ClientMonitorConfig = vopa::ClientMonitorConfig;

namespace {

constexpr char kUniqueId[] = "{00000000-0000-4000-8000-000000000001}";

void ReadFrames(std::string_view bytes) {
    vopa::StaticMemoryStream stream(bytes);
    for (;;) {
        const uint64_t before = stream.Available();
        vopa::client::ConnectionMonitorConfigs layouts;
        const auto status = ReadDelimitedMessage(ClientMonitorConfigLog(), stream, layouts);
        if (status != vopa::proto::FrameStatus::Parsed && status != vopa::proto::FrameStatus::ParseFailed) {
            Require(stream.Available() == before, "an unread frame consumes nothing");
            return;
        }
        Require(stream.Available() < before, "a read frame is consumed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    const std::string_view bytes = vopa::fuzz::AsText(data, size);
    ReadFrames(bytes);

    vopa::testing::FakePreferenceBlobs blobs;
    vopa::MonitorConfigStore store(blobs, vopa::Logger::Instance()->GetComponent("preferences"));
    blobs.SetBlob(vopa::MonitorConfigStore::ValueName(kUniqueId), std::string(bytes));
    vopa::client::ConnectionMonitorConfigs layouts = store.Get(kUniqueId);
    ClientMonitorConfig::GetMonitorSizes(layouts);
    ClientMonitorConfig::FindConnection(layouts, ClientMonitorConfig::kWindowAllMonitorsModeId);
    vopa::client::RemoteMonitorConfig monitor;
    monitor.set_monitor_id("1");
    ClientMonitorConfig::SetConnection(layouts, ClientMonitorConfig::kWindowPerMonitorModeId, "1", {monitor});

    // What the parser left of a damaged blob may hold a cut-off unknown
    // field, which is written as it was kept; whole layouts keep every byte.
    vopa::client::ConnectionMonitorConfigs parsed;
    const auto read = vopa::proto::ReadFrame({data, size}, parsed);
    if (read.status != vopa::proto::FrameStatus::Parsed || read.consumed != size) return 0;
    store.Save(kUniqueId, layouts);
    const std::string saved = ClientMonitorConfig::Serialize(layouts);
    if (saved.empty()) return 0;  // too large to store
    Require(ClientMonitorConfig::Serialize(store.Get(kUniqueId)) == saved, "saved layouts read back the same");
    return 0;
}
