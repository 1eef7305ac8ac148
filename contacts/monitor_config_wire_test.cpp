// The stored form of the layout messages, checked against the protocol
// compiler's own encoding of the same messages.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/logging/logger.h"
#include "base/streams/static_memory_stream.h"
#include "contacts/client_monitor_config.h"
#include "contacts/delimited_message.h"
#include "contacts/proto/monitor_config.pb.h"
#include "contacts/testing/make_rect.h"
#include "proto/testing/hex.h"
#include "proto/testing/protoc_encode.h"
#include "proto/testing/test_label.h"

namespace vopa {
namespace {

using client::ConnectionMonitorConfigs;
using client::Rect;
using client::RemoteMonitorConfig;
using proto::testing::Framed;
using proto::testing::ProtocCase;
using testing::MakeRect;

class WireTest : public proto::testing::ProtocEncodingTest {
protected:
    WireTest() : ProtocEncodingTest("contacts/proto/monitor_config.proto") {}
};

TEST_P(WireTest, MatchesTheCompilersEncodingAndReadsBack) {
    // The compiler's bytes, framed, read back into an equal message.
    std::unique_ptr<google::protobuf::MessageLite> read(built().New());
    const std::string framed = Framed(encoded());
    StaticMemoryStream in{std::string_view(framed)};
    ASSERT_EQ(ReadDelimitedMessage(ClientMonitorConfigLog(), in, *read), proto::FrameStatus::Parsed);
    EXPECT_EQ(read->SerializeAsString(), encoded());
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WireTest,
    ::testing::Values(
        ProtocCase{"RectWithNegativeValues", "vopa.client.Rect", "x: -1 y: -2147483648 width: 2560 height: 1440",
                   [] { return std::make_unique<Rect>(MakeRect(-1, INT32_MIN, 2560, 1440)); }},
        ProtocCase{"FullMonitor", "vopa.client.RemoteMonitorConfig",
                   R"(monitor_id: "\\\\.\\DISPLAY1" local_screen: "1" window_state: FULL_SCREEN
                      frame { x: -1920 y: 0 width: 1920 height: 1080 } spare_text: "spare")",
                   [] {
                       auto monitor = std::make_unique<RemoteMonitorConfig>();
                       monitor->set_monitor_id(R"(\\.\DISPLAY1)");
                       monitor->set_local_screen("1");
                       monitor->set_window_state(RemoteMonitorConfig::FULL_SCREEN);
                       *monitor->mutable_frame() = MakeRect(-1920, 0, 1920, 1080);
                       monitor->set_spare_text("spare");
                       return monitor;
                   }},
        ProtocCase{"ExplicitDefaultWindowState", "vopa.client.RemoteMonitorConfig", "window_state: WINDOWED",
                   [] {
                       auto monitor = std::make_unique<RemoteMonitorConfig>();
                       monitor->set_window_state(RemoteMonitorConfig::WINDOWED);
                       return monitor;
                   }},
        ProtocCase{"TwoModes", "vopa.client.ConnectionMonitorConfigs",
                   R"(connections { monitors { monitor_id: "A" frame { x: 0 y: 0 width: 800 height: 600 } }
                                    monitors { monitor_id: "B" window_state: OTHER }
                                    mode_id: "com.quorix.windowpermonitor" selected_monitor_id: "" }
                      connections { mode_id: "com.qourix.windowallmonitors" spare_text: "s"
                                    selected_monitor_id: "B" })",
                   [] {
                       auto layouts = std::make_unique<ConnectionMonitorConfigs>();
                       auto* perMonitor = layouts->add_connections();
                       auto* a = perMonitor->add_monitors();
                       a->set_monitor_id("A");
                       *a->mutable_frame() = MakeRect(0, 0, 800, 600);
                       auto* b = perMonitor->add_monitors();
                       b->set_monitor_id("B");
                       b->set_window_state(RemoteMonitorConfig::OTHER);
                       perMonitor->set_mode_id(ClientMonitorConfig::kWindowPerMonitorModeId);
                       perMonitor->set_selected_monitor_id("");
                       auto* allMonitors = layouts->add_connections();
                       allMonitors->set_mode_id(ClientMonitorConfig::kWindowAllMonitorsModeId);
                       allMonitors->set_spare_text("s");
                       allMonitors->set_selected_monitor_id("B");
                       return layouts;
                   }}),
    proto::testing::LabelName());

TEST(WireTest, FieldsAreWrittenInNumberOrderWhateverTheOrderOfSetting) {
    RemoteMonitorConfig monitor;
    monitor.set_spare_text("z");
    monitor.set_monitor_id("a");
    EXPECT_EQ(monitor.SerializeAsString(), "\x0a\x01"
                                           "a\x2a\x01z");
}

TEST(WireTest, UnknownEnumValuesAndFieldsSurviveAReadAndAWrite) {
    // A monitor with window_state 9, monitor_id "A" and an unknown field 15,
    // inside a layout with an unknown field 9.
    const std::string monitor = std::string("\x18\x09\x0a\x01" "A\x78\x2a", 7);
    const std::string layout = "\x0a" + Framed(monitor) + "\x4a\x01x";
    const std::string frame = Framed("\x0a" + Framed(layout));

    StaticMemoryStream in{std::string_view(frame)};
    ConnectionMonitorConfigs read;
    ASSERT_EQ(ReadDelimitedMessage(ClientMonitorConfigLog(), in, read), proto::FrameStatus::Parsed);
    const auto& stored = read.connections(0).monitors(0);
    EXPECT_FALSE(stored.has_window_state());
    EXPECT_EQ(stored.window_state(), RemoteMonitorConfig::WINDOWED);
    EXPECT_EQ(stored.monitor_id(), "A");

    // Known fields first, then the unknown ones in the order they came.
    const std::string rewrittenMonitor = std::string("\x0a\x01" "A\x18\x09\x78\x2a", 7);
    const std::string rewrittenLayout = "\x0a" + Framed(rewrittenMonitor) + "\x4a\x01x";
    EXPECT_EQ(ClientMonitorConfig::Serialize(read), Framed("\x0a" + Framed(rewrittenLayout)));
}

}  // namespace
}  // namespace vopa
