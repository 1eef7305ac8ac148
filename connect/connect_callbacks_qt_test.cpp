/*
 * Drives the bridge both from a second thread and from its own. No event loop runs here: calls
 * raised elsewhere wait as posted events until a test calls sendPostedEvents, so a test can look
 * at, change or destroy things between raising and delivery. The fixture holds the application
 * object, the recording target and the helper that raises the callbacks. Each bridge is created on
 * the test's thread, which is also the one the recorder takes for the GUI thread.
 */
#include "connect/connect_callbacks_qt.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connect/testing/fake_connect_interface.h"

namespace vopa {
namespace {

// Records each call with whether it ran on the GUI thread.
class RecordingTarget : public ConnectInterfaceCallbacks {
public:
    void OnSignOn() override { Add("sign on"); }
    void OnSigningIn() override { Add("signing in"); }
    void OnClose(int32_t reason, int32_t error) override {
        Add("close " + std::to_string(reason) + " " + std::to_string(error));
    }
    void OnStatusUpdate(const std::string& peerId, bool online) override {
        Add("status " + peerId + (online ? " online" : " offline"));
    }
    void OnServerInfo(const ConnectServerInfo& info) override { Add("server " + info.name); }
    void OnAuthTokensUpdated(const ConnectTokens& tokens) override {
        Add("tokens " + std::to_string(tokens.entries().size()));
    }
    // The bridge forwards neither this nor the ICE servers; recording them makes the list
    // comparisons fail if one does get through.
    void OnPeerMessage(const ConnectInterface::PeerMesg&) override { Add("peer message"); }
    void OnIceServers(const std::vector<ConnectInterface::IceServer>&) override { Add("ice servers"); }
    void OnAuthCompleted(const ConnectInterface::AuthCompletedInfo& info) override { Add("auth " + info.state); }

    std::vector<std::string> calls;
    bool allOnGuiThread = true;

private:
    void Add(const std::string& call) {
        calls.push_back(call);
        // Once false it stays false, so a single call on the wrong thread shows at the end of the
        // test. The application object belongs to the thread that created it.
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
};

class ConnectCallbacksQtTest : public ::testing::Test {
protected:
    // Raises all nine callbacks on another thread, the way the signalling
    // thread does, and returns once it has.
    void RaiseElsewhere(ConnectInterfaceCallbacks& bridge) {
        // The test's thread is blocked in join meanwhile, so the lambda may change server_ without
        // a lock.
        std::thread([&bridge, this] {
            bridge.OnSigningIn();
            bridge.OnSignOn();
            bridge.OnStatusUpdate("host", true);
            bridge.OnServerInfo(server_);
            // The queued call has to hold its own copy: delivered later, it must still report
            // "Desk".
            server_.name = "changed after raising";
            bridge.OnPeerMessage({});
            bridge.OnIceServers({});
            bridge.OnAuthTokensUpdated(ConnectTokens({SignedInAccount()}));
            bridge.OnAuthCompleted({"nonce", {}});
            bridge.OnClose(10, 111);
        }).join();
    }

    // QCoreApplication keeps a reference to argc, so argc_ is declared before app_ and outlives
    // it.
    int argc_ = 0;
    QCoreApplication app_{argc_, nullptr};
    ConnectServerInfo server_{.name = "Desk"};
    RecordingTarget target_;
};

TEST_F(ConnectCallbacksQtTest, CallsFromAnotherThreadArriveQueuedInOrderOnTheBridgesThread) {
    ConnectCallbacksQt bridge;
    bridge.SetTarget(&target_);
    RaiseElsewhere(bridge);
    // An entry here would mean that the raising thread had called the target itself.
    EXPECT_TRUE(target_.calls.empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(target_.calls, (std::vector<std::string>{"signing in", "sign on", "status host online", "server Desk",
                                                       "tokens 1", "auth nonce", "close 10 111"}));
    EXPECT_TRUE(target_.allOnGuiThread);
}

TEST_F(ConnectCallbacksQtTest, CallsOnItsOwnThreadReachTheTargetAtOnce) {
    ConnectCallbacksQt bridge;
    bridge.SetTarget(&target_);
    // No sendPostedEvents is needed on the bridge's own thread. The peer message below ends in the
    // empty base operation.
    bridge.OnClose(2, 0);
    bridge.OnPeerMessage({});
    EXPECT_EQ(target_.calls, std::vector<std::string>{"close 2 0"});
}

TEST_F(ConnectCallbacksQtTest, CallsWithoutATargetAreDropped) {
    ConnectCallbacksQt bridge;
    // Without a target nothing is even queued, so setting one afterwards brings none of these
    // calls back.
    RaiseElsewhere(bridge);  // before a target is set
    bridge.SetTarget(&target_);
    QCoreApplication::sendPostedEvents();
    // These calls do get queued, but each reads the target again when it is delivered and finds
    // null.
    RaiseElsewhere(bridge);
    bridge.SetTarget(nullptr);  // the target goes before the queued calls come due
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(target_.calls.empty());

    auto doomed = std::make_unique<ConnectCallbacksQt>();
    doomed->SetTarget(&target_);
    RaiseElsewhere(*doomed);
    // The queued calls hold a bare pointer to the bridge; Qt removes them along with it, so none
    // is left to run.
    doomed.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(target_.calls.empty());
}

TEST_F(ConnectCallbacksQtTest, FollowsTheSignalsOfTheInterfaceLastAttached) {
    testing::FakeConnectInterface first;
    testing::FakeConnectInterface second;
    ConnectCallbacksQt bridge;
    bridge.SetTarget(&target_);
    bridge.Connect(&first);
    first.SignalSignOn();
    bridge.Connect(&second);
    // The bridge has left this interface, so no "close 1 2" may appear in the list.
    first.SignalClose(1, 2);
    second.SignalStatusUpdate("host", false);
    second.SignalPeerMessage({});
    EXPECT_EQ(target_.calls, (std::vector<std::string>{"sign on", "status host offline"}));
}

}  // namespace
}  // namespace vopa
