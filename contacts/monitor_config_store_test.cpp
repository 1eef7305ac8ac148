#include "contacts/monitor_config_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/streams/base64.h"
#include "base/testing/capture_sink.h"
#include "contacts/client_monitor_config.h"
#include "contacts/testing/fake_preference_blobs.h"

namespace vopa {
namespace {

using client::ConnectionMonitorConfigs;

constexpr char kId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

class MonitorConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger->SetSinks({sink});
        Logger::Instance()->SetSinks({sink});  // "clientmonitorconfig" and "unknown" log there
    }
    void TearDown() override { Logger::Instance()->SetSinks({}); }

    // Error lines as "component: text".
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const auto& entry : sink->entries()) {
            if (entry.level == 60) out.push_back(entry.component + ": " + entry.text);
        }
        return out;
    }

    static ConnectionMonitorConfigs OneLayout() {
        client::RemoteMonitorConfig monitor;
        monitor.set_monitor_id("A");
        monitor.set_local_screen("0");
        ConnectionMonitorConfigs layouts;
        ClientMonitorConfig::SetConnection(layouts, ClientMonitorConfig::kWindowPerMonitorModeId, "A", {monitor});
        return layouts;
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    testing::FakePreferenceBlobs preferences;
    MonitorConfigStore store{preferences, logger->GetComponent("prefs")};
};

TEST_F(MonitorConfigStoreTest, NothingStoredReadsAsNoLayoutsWithoutALogLine) {
    EXPECT_EQ(store.Get(kId).connections_size(), 0);
    EXPECT_TRUE(sink->entries().empty());
}

TEST_F(MonitorConfigStoreTest, SavedLayoutsAreOneBase64FrameUnderTheComputersName) {
    const auto layouts = OneLayout();
    store.Save(kId, layouts);
    EXPECT_EQ(MonitorConfigStore::ValueName(kId), std::string("Monitor-Config-") + kId);
    EXPECT_EQ(preferences.Text(MonitorConfigStore::ValueName(kId)),
              Base64Encode(ClientMonitorConfig::Serialize(layouts)));
    EXPECT_EQ(store.Get(kId).SerializeAsString(), layouts.SerializeAsString());
    EXPECT_EQ(store.Get("another-computer").connections_size(), 0);
}

TEST_F(MonitorConfigStoreTest, SavingAModeKeepsTheOtherModes) {
    store.Save(kId, OneLayout());
    auto layouts = store.Get(kId);
    ClientMonitorConfig::SetConnection(layouts, ClientMonitorConfig::kWindowAllMonitorsModeId, "", {});
    store.Save(kId, layouts);
    const auto read = store.Get(kId);
    ASSERT_EQ(read.connections_size(), 2);
    EXPECT_EQ(read.connections(0).SerializeAsString(), OneLayout().connections(0).SerializeAsString());
}

TEST_F(MonitorConfigStoreTest, DeleteRemovesTheValue) {
    store.Save(kId, OneLayout());
    store.Delete(kId);
    EXPECT_FALSE(preferences.Text(MonitorConfigStore::ValueName(kId)));
    EXPECT_EQ(store.Get(kId).connections_size(), 0);
}

TEST_F(MonitorConfigStoreTest, LengthBeyondTheStoredBytesIsReportedOnce) {
    preferences.SetText(MonitorConfigStore::ValueName(kId), Base64Encode("\x05\x08\x01"));
    EXPECT_EQ(store.Get(kId).connections_size(), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"prefs: Could not deserialized config"});
}

TEST_F(MonitorConfigStoreTest, CorruptLengthIsReportedByTheReaderAndThePreferences) {
    preferences.SetText(MonitorConfigStore::ValueName(kId), Base64Encode(std::string(11, '\xff')));
    EXPECT_EQ(store.Get(kId).connections_size(), 0);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"clientmonitorconfig: Bad message length in stream - cannot read on",
                                                  "prefs: Could not deserialized config"}));
}

TEST_F(MonitorConfigStoreTest, UnparsableFrameIsReportedByTheReaderAndThePreferences) {
    // A layout whose monitor has an empty frame, which lacks its required fields.
    preferences.SetText(MonitorConfigStore::ValueName(kId), Base64Encode(std::string("\x06\x0a\x04\x0a\x02\x22\x00", 7)));
    EXPECT_EQ(store.Get(kId).connections_size(), 1) << "what the parser left";
    EXPECT_EQ(Errors(), (std::vector<std::string>{"clientmonitorconfig: Unable to parse message from stream - skipping",
                                                  "prefs: Could not deserialized config"}));
}

TEST_F(MonitorConfigStoreTest, TextThatIsNotBase64ReadsAsNoLayouts) {
    preferences.SetText(MonitorConfigStore::ValueName(kId), "not base64!");
    EXPECT_EQ(store.Get(kId).connections_size(), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MonitorConfigStoreTest, LayoutsTooLargeToStoreLeaveAnEmptyValue) {
    store.Save(kId, OneLayout());
    auto layouts = OneLayout();
    layouts.mutable_connections(0)->set_spare_text(std::string(ClientMonitorConfig::kMaximumFrameSize, 's'));
    store.Save(kId, layouts);
    EXPECT_EQ(preferences.Text(MonitorConfigStore::ValueName(kId)), "");
    EXPECT_EQ(store.Get(kId).connections_size(), 0);
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace vopa
