/*
 * Checks the signals of ConnectInterface and their way into the callback operations, using a fake
 * interface and a receiver that writes each call down as text. EmitEverySignal raises the sigslot
 * signals in a fixed order and kEveryCallback lists the texts expected in that same order, so the
 * two have to be changed together. Calls arrive on the emitting thread during the emission, which
 * is why the tests compare the lists straight afterwards. Other tests cover the lifetime of both
 * sides, signal arguments passed by value and the signed-off state.
 */
#include "connect/connect_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connect/connect_interface_callbacks_impl.h"
#include "connect/testing/fake_connect_interface.h"

namespace vopa {
namespace {

using testing::FakeConnectInterface;

// Writes down each callback it receives.
class RecordingCallbacks : public ConnectInterfaceCallbacksImpl {
public:
    void OnSignOn() override { calls.push_back("sign-on"); }
    void OnSigningIn() override { calls.push_back("signing-in"); }
    void OnClose(int32_t reason, int32_t error) override {
        calls.push_back("close " + std::to_string(reason) + " " + std::to_string(error));
    }
    void OnStatusUpdate(const std::string& peerId, bool online) override {
        calls.push_back("status " + peerId + (online ? " online" : " offline"));
    }
    void OnServerInfo(const ConnectServerInfo& info) override { calls.push_back("server " + info.serverId); }
    void OnAuthTokensUpdated(const ConnectTokens& tokens) override {
        calls.push_back("tokens " + std::to_string(tokens.entries().size()));
    }
    void OnPeerMessage(const ConnectInterface::PeerMesg& message) override {
        calls.push_back("peer " + message.peerId + " " + message.data);
    }
    void OnIceServers(const std::vector<ConnectInterface::IceServer>& servers) override {
        // at() throws on an empty list, so whoever emits this signal here has to pass at least one
        // server.
        calls.push_back("ice " + servers.at(0).url);
    }
    void OnAuthCompleted(const ConnectInterface::AuthCompletedInfo& info) override {
        calls.push_back("auth " + info.state + " " + info.account.id);
    }

    std::vector<std::string> calls;
};

// Covers the nine signals that have a callback operation; the signals::signal members such as
// SignedOn have none and are left out.
void EmitEverySignal(ConnectInterface& connect) {
    connect.SignalClose(3, 4);
    connect.SignalSignOn();
    connect.SignalStatusUpdate("peer-1", true);
    ConnectServerInfo server;
    // The recorder writes down only serverId, so the other fields keep their defaults.
    server.serverId = "srv";
    connect.SignalServerInfo(server);
    connect.SignalSigningIn();
    connect.SignalAuthTokensUpdated(ConnectTokens({SignedInAccount()}));
    connect.SignalPeerMessage(ConnectInterface::PeerMesg{"peer-2", "c", "sdp", "", false});
    connect.SignalIceServers({ConnectInterface::IceServer{"turn:h", "u", "p"}});
    connect.SignalAuthCompleted(ConnectInterface::AuthCompletedInfo{"nonce", SignedInAccount()});
}

// Each text holds the values emitted: SignalClose(3, 4) becomes "close 3 4". The closing "invalid"
// is the id of a default SignedInAccount.
const std::vector<std::string> kEveryCallback{
    "close 3 4", "sign-on", "status peer-1 online", "server srv", "signing-in", "tokens 1", "peer peer-2 sdp",
    "ice turn:h", "auth nonce invalid"};

// Connect attaches pointers to the base class operations, so a full list also proves that the
// calls are dispatched virtually to the overrides.
TEST(ConnectInterfaceCallbacksTest, EverySigslotSignalReachesItsOverride) {
    FakeConnectInterface connect;
    RecordingCallbacks callbacks;
    callbacks.Connect(&connect);
    EmitEverySignal(connect);
    EXPECT_EQ(callbacks.calls, kEveryCallback);
}

TEST(ConnectInterfaceCallbacksTest, ConnectingAgainDetachesFromTheFormerInterface) {
    FakeConnectInterface first;
    FakeConnectInterface second;
    RecordingCallbacks callbacks;
    callbacks.Connect(&first);
    callbacks.Connect(&second);
    // The former interface is still alive and emitting, so an empty list means that the receiver
    // was really detached.
    EmitEverySignal(first);
    EXPECT_TRUE(callbacks.calls.empty());
    EmitEverySignal(second);
    EXPECT_EQ(callbacks.calls, kEveryCallback);

    callbacks.calls.clear();
    // Null only detaches; the interface attached before must fall silent.
    callbacks.Connect(nullptr);
    EmitEverySignal(second);
    EXPECT_TRUE(callbacks.calls.empty());
}

TEST(ConnectInterfaceCallbacksTest, EitherSideMayGoFirst) {
    RecordingCallbacks callbacks;
    {
        // Destroyed at the end of this block while callbacks is still attached, which makes its
        // signals drop out of the receiver's list of senders.
        FakeConnectInterface connect;
        callbacks.Connect(&connect);
    }
    callbacks.Connect(nullptr);  // the destroyed interface is not touched

    FakeConnectInterface connect;
    {
        // The reverse order: the receiver goes first, and its has_slots base takes it off the
        // signals of the surviving interface.
        RecordingCallbacks shortLived;
        shortLived.Connect(&connect);
    }
    // There is nothing to compare here; a connection left behind would call into the destroyed
    // receiver.
    EmitEverySignal(connect);  // no receiver left behind
}

TEST(ConnectInterfaceTest, WakeOnLanReceiversGetTheirOwnCopy) {
    FakeConnectInterface connect;
    std::vector<std::vector<MacAddress>> received;
    connect.WakeOnLanRequested.connect([&](std::vector<MacAddress> macs) {
        received.push_back(macs);
        // Clears the list after recording it: were it shared between the receivers, a later one
        // would record an empty list instead of the one address.
        macs.clear();
    });
    connect.WakeOnLanRequested.connect([&](std::vector<MacAddress> macs) { received.push_back(macs); });
    const std::vector<MacAddress> macs{MacAddress{1, 2, 3, 4, 5, 6}};
    connect.WakeOnLanRequested(macs);
    EXPECT_EQ(received, (std::vector<std::vector<MacAddress>>{macs, macs}));
}

TEST(ConnectInterfaceTest, SignedOffIsNeverSignedOn) {
    FakeConnectInterface connect;
    // Asks through the base class, where IsSignedOff is a plain function defined as the negation
    // of the virtual IsSignedOn.
    const ConnectInterface& face = connect;
    for (const bool signedOn : {false, true}) {
        connect.signedOn = signedOn;
        EXPECT_EQ(face.IsSignedOff(), !face.IsSignedOn());
    }
}

}  // namespace
}  // namespace vopa
