/*
 * Drives the wrapper through its public callbacks and checks the records it leaves in a real
 * contact list. The fixture supplies a manual GUI runner, a capturing log sink and a recorder for
 * state changes, so nothing needs a network or a second thread. Most cases start from one complete
 * server report, alter a few fields, pass it in and look the record up again by peer and protocol.
 * Signals raised on the client take effect only once the test runs the GUI runner.
 */
#include "connect/wrapper/connect_wrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_list.h"
#include "contacts/testing/fake_preference_blobs.h"
#include "platform/testing/temp_config_folders.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

// Given to both the list and the wrapper as the local id, so a report with this peer id counts as
// the device's own.
constexpr char kThisDevice[] = "this-device";
// The record code for "rtc" servers, repeated here because the wrapper's constants are private to
// its source file.
constexpr int kCorran = 2;

// Leaves protocolCode at its default, so the protocol is taken from serverId. Both RTC versions
// are listed, which lets a test drop one and see its flag fall.
ConnectServerInfo RtcServer() {
    ConnectServerInfo info;
    info.peerId = "host-1";
    info.serverId = "rtc";
    info.name = "Office";
    info.winUser = "alice";
    info.osType = 1;
    info.osVersion = {10, 0, 19045, 0};
    info.macAddresses = {{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}};
    info.serverTypes = {1, 2};
    return info;
}

// Each pair is text_1 and text_2. An empty string leaves the field unset, which the wrapper reads
// back as empty.
connect::ConnectVopaMesgConnectedSession Session(const std::vector<std::pair<std::string, std::string>>& users) {
    connect::ConnectVopaMesgConnectedSession session;
    session.set_session_id("s1");
    for (const auto& [first, second] : users) {
        auto* user = session.add_users();
        if (!first.empty()) user->set_text_1(first);
        if (!second.empty()) user->set_text_2(second);
    }
    return session;
}

class ConnectWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger_->SetSinks({sink_});
        wrapper_.SetComputerList(&computers_);
        wrapper_.SignalStateChanged.connect(&states_, &StateRecorder::OnState);
    }
    void TearDown() override {
        // The captured log is printed only for a failed test, to keep passing runs quiet.
        if (HasFailure()) {
            for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
        }
    }
    // The size check is non-fatal, so null is returned for no match and the caller has to assert
    // on it before use where a record might be missing.
    std::shared_ptr<ServerContact> Only(int32_t protocol) {
        const auto found = computers_.FindBySorvelId("host-1", protocol);
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? nullptr : found[0];
    }

    struct StateRecorder : sigslot::has_slots<> {
        void OnState(ConnectWrapper*, ConnectWrapperState state) { states.push_back(state); }
        // Held as int so that a sequence can be compared with plain numbers such as {1, 2, 0}.
        std::vector<int> states;
    };

    platform::testing::TempConfigFolders configFolders_;
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    testing::ManualClock clock_;
    testing::ManualThreadRunner gui_{clock_};
    testing::FakePreferenceBlobs preferences_;
    ServerContactList computers_{preferences_, [] { return std::string(kThisDevice); }};
    StateRecorder states_;
    // Declared last and therefore destroyed first, while the list, the runner and the recorder it
    // refers to still exist.
    ConnectWrapper wrapper_{logger_->GetComponent("test"), &gui_, [] { return ServiceEndpoints(); },
                            [] { return std::string(kThisDevice); }};
};

TEST_F(ConnectWrapperTest, AnRtcServerMakesOneOnlineCloudRecordThatLaterRecordsUpdate) {
    wrapper_.OnServerInfo(RtcServer());
    const auto record = Only(kCorran);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->GetBool(keys::kIsOnline));
    EXPECT_EQ(record->GetInt(keys::kConnectionTypeCode), 1);
    EXPECT_EQ(record->GetConnectDisplayName(), "Office");
    EXPECT_EQ(record->GetUsername(), "alice");
    EXPECT_EQ(record->GetInt(keys::kOSTypeCode), 1);
    EXPECT_EQ(record->GetString(keys::kOSVersion), "10.0.19045.0");
    // The six address bytes are stored as upper-case hex pairs separated by spaces.
    EXPECT_EQ(record->GetStringList(keys::kMacAddresses), std::vector<std::string>{"00 1A 2B 3C 4D 5E"});
    EXPECT_TRUE(record->GetBool(keys::kSupportsRtcV1));
    EXPECT_TRUE(record->GetBool(keys::kSupportsRtcV2));

    // Clearing the flag by hand shows that the second report itself brings the computer back
    // online.
    record->SetBool(keys::kIsOnline, false);
    ConnectServerInfo again = RtcServer();
    // With only type 2 left, the V1 flag must be cleared and not merely left as it was.
    again.serverTypes = {2};
    wrapper_.OnServerInfo(again);
    EXPECT_EQ(computers_.GetAllServerContacts().size(), 1u);
    EXPECT_TRUE(record->GetBool(keys::kIsOnline));
    EXPECT_FALSE(record->GetBool(keys::kSupportsRtcV1));
}

TEST_F(ConnectWrapperTest, OwnAndUnknownServersAreIgnored) {
    ConnectServerInfo own = RtcServer();
    own.peerId = kThisDevice;
    ConnectServerInfo unknownId = RtcServer();
    unknownId.serverId = "ssh";
    ConnectServerInfo unknownCode = RtcServer();
    // Code 4 is refused without a look at serverId, which is still "rtc"; that is why the second
    // expected log text names "rtc".
    unknownCode.protocolCode = 4;
    for (const auto& info : {own, unknownId, unknownCode}) wrapper_.OnServerInfo(info);
    EXPECT_TRUE(computers_.GetAllServerContacts().empty());
    EXPECT_TRUE(sink_->HasText("Ignoring unknown tunnel id: ssh"));
    EXPECT_TRUE(sink_->HasText("Ignoring unknown tunnel id: rtc"));
}

// Both reports carry the same peer id yet give two records, because a match needs the protocol as
// well. The first resolves to 0 through "rdp", the second to 1 through code 2, whatever its
// serverId says.
TEST_F(ConnectWrapperTest, TheProtocolComesFromTheCodeOrTheServerId) {
    ConnectServerInfo rdp = RtcServer();
    rdp.serverId = "rdp";
    ConnectServerInfo vncByCode = RtcServer();
    vncByCode.serverId = "anything";
    vncByCode.protocolCode = 2;
    wrapper_.OnServerInfo(rdp);
    wrapper_.OnServerInfo(vncByCode);
    EXPECT_TRUE(Only(0));
    EXPECT_TRUE(Only(1));
}

TEST_F(ConnectWrapperTest, PropertiesStandInForMissingFields) {
    ConnectServerInfo info = RtcServer();
    info.name.clear();
    info.winUser.clear();
    info.osType = 0;
    info.osVersion = {};
    // Each property replaces a field emptied above. The version has only three parts, so the
    // fourth is filled with 0.
    info.properties = {{"name", "Laptop"}, {"winuser", "bob"}, {"os", "mac"}, {"os-ver", "13.4.1"}};
    wrapper_.OnServerInfo(info);
    const auto record = Only(kCorran);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetConnectDisplayName(), "Laptop");
    EXPECT_EQ(record->GetUsername(), "bob");
    EXPECT_EQ(record->GetInt(keys::kOSTypeCode), 2);
    EXPECT_EQ(record->GetString(keys::kOSVersion), "13.4.1.0");
}

TEST_F(ConnectWrapperTest, StatesFollowTheClientAndACloseTakesCloudComputersOffline) {
    wrapper_.OnServerInfo(RtcServer());
    // This record is never given the cloud connection type, so the close at the end must leave it
    // online.
    std::shared_ptr<ServerContact> byHand = CreateServerContact(0);
    byHand->SetString(keys::kSorvelId, "host-2");
    byHand->SetBool(keys::kIsOnline, true);
    computers_.AddContact(byHand);

    wrapper_.OnSigningIn();
    wrapper_.OnSignOn();
    wrapper_.OnStatusUpdate("host-1", false);
    EXPECT_FALSE(Only(kCorran)->GetBool(keys::kIsOnline));
    // Back online first, so that the offline flag checked after OnClose can only come from
    // OnClose.
    wrapper_.OnStatusUpdate("host-1", true);
    wrapper_.OnClose(10, 10061);
    // Signing in, signed on, signed off: the two presence updates in between raise no state
    // change.
    EXPECT_EQ(states_.states, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(wrapper_.state(), kConnectWrapperSignedOff);
    EXPECT_FALSE(Only(kCorran)->GetBool(keys::kIsOnline));
    EXPECT_TRUE(byHand->GetBool(keys::kIsOnline));
}

TEST_F(ConnectWrapperTest, ConnectedUsersArePreferredNamesSorted) {
    wrapper_.OnServerInfo(RtcServer());
    // The first user has only text_1, the second only text_2 and the third neither, giving "b",
    // "a" and "unknown" before sorting.
    wrapper_.UpdateActiveSessions("host-1", {Session({{"b", ""}, {"", "a"}}), Session({{"", ""}})});
    EXPECT_EQ(Only(kCorran)->GetStringList(keys::kConnectedUsersNonPersisted),
              (std::vector<std::string>{"a", "b", "unknown"}));
}

TEST_F(ConnectWrapperTest, TheClientsPresenceEventsAreHandledOnTheGuiRunner) {
    wrapper_.OnServerInfo(RtcServer());
    wrapper_.connect().ConnectedSessionsUpdated(std::string("host-1"),
                                                std::vector<connect::ConnectVopaMesgConnectedSession>{Session({{"carol", ""}})});
    wrapper_.connect().PresenceAllOffline();
    // Still online, because the handlers are only queued until RunPending.
    EXPECT_TRUE(Only(kCorran)->GetBool(keys::kIsOnline));
    gui_.RunPending();
    EXPECT_FALSE(Only(kCorran)->GetBool(keys::kIsOnline));
    // Going offline does not clear the connected users, so the list set by the first event
    // survives the second.
    EXPECT_EQ(Only(kCorran)->GetStringList(keys::kConnectedUsersNonPersisted), std::vector<std::string>{"carol"});
}

// The report is otherwise acceptable, so it gets as far as the check for a missing list.
TEST_F(ConnectWrapperTest, WithoutAComputerListNothingChangesOrFails) {
    wrapper_.SetComputerList(nullptr);
    wrapper_.OnServerInfo(RtcServer());
    wrapper_.OnStatusUpdate("host-1", true);
    wrapper_.UpdateActiveSessions("host-1", {Session({{"b", ""}})});
    wrapper_.SetAllOffline();
    EXPECT_TRUE(computers_.GetAllServerContacts().empty());
}

}  // namespace
}  // namespace vopa
