/*
 * Checks the transport's timing and state changes on one thread, with a manual clock and a runner
 * that runs tasks when told to. A fake server hands out fake streams, while the client is the real
 * one, so hellos, signals and pings are checked as encoded frames. A typical test connects, sends
 * a host hello, raises the open event on the newest stream and then compares the reported states,
 * the tunnels requested or the messages written. Posted work has no effect until the runner is
 * run, which the helpers do after acting.
 */
#include "transport/lan/local_peer_transport.h"

#include <event2/buffer.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/make_ref_counted.h"
#include "base/logging/unknown_log_component.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"
#include "transport/testing/fake_connect_stream.h"
#include "transport/testing/recording_handlers.h"
#include "transport/testing/owned_evbuffer.h"

namespace vopa {
namespace {

using transport::testing::FakeConnectStream;
using transport::testing::StateReport;

using transport::testing::OwnedEvBuffer;

// Records requests as strings, such as "directpeer/rtc/rtcv2" for a tunnel, so that a test can
// compare a whole sequence at once. It keeps a reference to the streams it returns, which lets
// tests raise events on them and count their closes.
class FakeTunnelServer : public LocalTunnelServer {
public:
    rtc::scoped_refptr<ConnectStreamInterface> CreateTunnel(const std::string& peerId, const std::string& label,
                                                            bool useRtcv2, const TimeVal& /*connectTimeout*/,
                                                            const std::shared_ptr<LogComponent>& /*log*/) override {
        tunnels.push_back(peerId + "/" + label + (useRtcv2 ? "/rtcv2" : "/rtcv1"));
        streams.push_back(rtc::make_ref_counted<FakeConnectStream>());
        return streams.back();
    }
    void OnPeerMessage(const std::string& peerId, const std::string& connectionId, const std::string& data) override {
        messages.push_back(peerId + " " + connectionId + ":" + data);
    }
    std::shared_ptr<RtcPeerInterface> FindPeerConnection(ConnectStreamInterface* /*stream*/) override { return nullptr; }

    std::vector<std::string> tunnels;
    std::vector<rtc::scoped_refptr<FakeConnectStream>> streams;
    std::vector<std::string> messages;
};

class LocalPeerTransportTest : public ::testing::Test {
protected:
    LocalPeerTransportTest() {
        auto server = std::make_unique<FakeTunnelServer>();
        // Taken before the move below. The transport owns the server, so this pointer is good for
        // as long as transport_ lives.
        server_ = server.get();
        transport_ = std::make_unique<LocalPeerTransport>(
            GetUnknownLogComponent(), std::move(server), std::make_unique<LocalPeerClient>(GetUnknownLogComponent()),
            "rtc", &runner_, clock_.AsClock());
        // Set before any Connect, so that the first change to connecting is recorded too.
        transport_->SetUpdateHandler(&handler_);
        transport_->SetLowerBuffers(input_.get(), output_.get());
    }

    void HostSends(const connect::ConnectLocalServerMesg& message) {
        const std::string frame = *proto::EncodeFrame(message);
        evbuffer_add(input_.get(), frame.data(), frame.size());
        // The hello handler is connected asynchronously, so without this the tunnel would not
        // exist yet when the test looks for it.
        runner_.RunPending();
    }
    void HostHello(bool rtcv2) {
        connect::ConnectLocalServerMesg message;
        message.mutable_server_hello()->set_supports_rtcv2(rtcv2);
        HostSends(message);
    }
    void OpenTunnel() {
        // The event goes to the latest stream, the one the current bridge listens to. The bridge's
        // opened signal arrives as a task, hence the run below.
        server_->streams.back()->SignalEvent(server_->streams.back().get(), rtc::SE_OPEN, 0);
        runner_.RunPending();
    }

    // What the client wrote to the host, one entry per message.
    std::vector<std::string> Written() {
        std::vector<std::string> kinds;
        for (;;) {
            connect::ConnectLocalClientMesg message;
            const size_t length = evbuffer_get_length(output_.get());
            const proto::FrameRead read = proto::ReadFrame({evbuffer_pullup(output_.get(), -1), length}, message);
            // Leaves the loop once no whole frame remains, which includes an empty buffer.
            if (read.status != proto::FrameStatus::Parsed) return kinds;
            // What has been read is removed, so a later call reports new messages alone.
            evbuffer_drain(output_.get(), read.consumed);
            if (message.has_client_hello()) kinds.push_back("hello");
            if (message.has_ping()) kinds.push_back("ping");
            // The digit tells which field carried the signal: 1 before the host's hello, 4 after
            // it.
            if (message.has_peer_signal()) kinds.push_back("signal1 " + message.peer_signal().data());
            if (message.has_peer_signal_after_hello()) kinds.push_back("signal4 " + message.peer_signal_after_hello().data());
        }
    }

    testing::ManualClock clock_;
    // Built from the clock, which must therefore be declared first. The transport comes last, so
    // it is destroyed while the runner, buffers and handler still exist.
    testing::ManualThreadRunner runner_{clock_};
    OwnedEvBuffer input_{evbuffer_new()};
    OwnedEvBuffer output_{evbuffer_new()};
    transport::testing::RecordingTransportHandler handler_;
    FakeTunnelServer* server_ = nullptr;
    std::unique_ptr<LocalPeerTransport> transport_;
};

TEST_F(LocalPeerTransportTest, HelloPicksTheBackEndAndCancelsTheTimeout) {
    transport_->Connect();
    EXPECT_EQ(Written(), std::vector<std::string>{"hello"});
    HostHello(false);
    EXPECT_EQ(server_->tunnels, std::vector<std::string>{"directpeer/rtc/rtcv1"});
    // Goes past the 2000 ms hello wait; a time-out still pending would ask for a second tunnel.
    runner_.RunFor(clock_, TimeVal::FromMilliseconds(3000));
    EXPECT_EQ(server_->tunnels.size(), 1u);
    OpenTunnel();
    // The last two numbers of a report are state and error: 2 is connecting, 1 connected and 0
    // disconnected.
    EXPECT_EQ(handler_.states(), (std::vector<StateReport>{{12, 2, 0}, {12, 1, 0}}));
}

TEST_F(LocalPeerTransportTest, WithoutHelloUsesRtcv1AfterTwoSecondsAndALateHelloReplacesIt) {
    transport_->Connect();
    // Stops 100 ms short of the 2000 ms wait, and the next step lands exactly on it.
    runner_.RunFor(clock_, TimeVal::FromMilliseconds(1900));
    EXPECT_TRUE(server_->tunnels.empty());
    runner_.RunFor(clock_, TimeVal::FromMilliseconds(100));
    EXPECT_EQ(server_->tunnels, std::vector<std::string>{"directpeer/rtc/rtcv1"});
    // The fallback tunnel has not opened, so the state is still connecting and the hello may
    // replace it.
    HostHello(true);
    EXPECT_EQ(server_->tunnels, (std::vector<std::string>{"directpeer/rtc/rtcv1", "directpeer/rtc/rtcv2"}));
    // The old bridge is closed and then destroyed, which closes it again, yet the stream sees one
    // close.
    EXPECT_EQ(server_->streams[0]->closes, 1);
}

TEST_F(LocalPeerTransportTest, DisconnectDropsThePendingHelloTimeout) {
    transport_->Connect();
    transport_->Disconnect();
    // Runs beyond the hello wait, to show that Disconnect cancelled the fallback.
    runner_.RunFor(clock_, TimeVal::FromMilliseconds(3000));
    EXPECT_TRUE(server_->tunnels.empty());
    EXPECT_EQ(handler_.states(), (std::vector<StateReport>{{12, 2, 0}, {12, 0, 0}}));
}

TEST_F(LocalPeerTransportTest, AHelloOnAConnectedSessionKeepsItsTunnel) {
    transport_->Connect();
    HostHello(true);
    OpenTunnel();
    // The state is connected this time, so the hello must neither close the stream nor ask for
    // another.
    HostHello(true);
    EXPECT_EQ(server_->tunnels.size(), 1u);
    EXPECT_EQ(server_->streams[0]->closes, 0);
    EXPECT_TRUE(transport_->IsConnected());
}

TEST_F(LocalPeerTransportTest, CarriesPeerSignalsBothWaysInFieldOneThenFour) {
    transport_->Connect();
    // Raised on the fake directly, before any host hello, so the client must use the first signal
    // field.
    server_->PeerSignalOut("c1", "early", "");
    HostHello(true);
    // The same connection after the hello moves to the other field.
    server_->PeerSignalOut("c1", "late", "code");
    EXPECT_EQ(Written(), (std::vector<std::string>{"hello", "signal1 early", "signal4 late"}));

    connect::ConnectLocalServerMesg signal;
    signal.mutable_peer_signal()->set_connection_id("c1");
    signal.mutable_peer_signal()->set_data("answer");
    HostSends(signal);
    // The host sent a connection id and data; the peer id in front was added by the transport.
    EXPECT_EQ(server_->messages, std::vector<std::string>{"directpeer c1:answer"});
}

TEST_F(LocalPeerTransportTest, PingsOnlyWhileConnected) {
    transport_->Connect();
    HostHello(true);
    // The ping timer fires at 15000 ms, but the tunnel is not open, so the hello stays the sole
    // message.
    runner_.RunFor(clock_, TimeVal::FromMilliseconds(15000));
    EXPECT_EQ(Written(), std::vector<std::string>{"hello"});
    OpenTunnel();
    // Covers the ticks at 30000 and 45000 ms, which give two pings.
    runner_.RunFor(clock_, TimeVal::FromMilliseconds(30000));
    EXPECT_EQ(Written(), (std::vector<std::string>{"ping", "ping"}));
}

TEST_F(LocalPeerTransportTest, TunnelCloseOrAnOversizedHostFrameDisconnects) {
    struct Case {
        const char* name;
        std::function<void()> end;
        int error;
    };
    // The first case ends the session through the tunnel, and its error 5 must come out unchanged.
    // The second adds four bytes with no body behind them, so the refusal must come from the
    // announced length alone.
    const Case cases[] = {
        {"tunnel closed",
         [this] { server_->streams[0]->SignalEvent(server_->streams[0].get(), rtc::SE_CLOSE, 5); },
         5},
        {"2 MiB announced", [this] { evbuffer_add(input_.get(), "\x81\x80\x80\x01", 4); },
         LocalPeerTransport::kStreamRefusedError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one transport, so leftover input is dropped, or the next hello would not
        // be read from the start of a frame.
        evbuffer_drain(input_.get(), evbuffer_get_length(input_.get()));
        // Makes index 0 mean the stream of the current case.
        server_->streams.clear();
        transport_->Connect();
        HostHello(true);
        OpenTunnel();
        c.end();
        // Both endings are reported through asynchronous handlers, so the state changes here.
        runner_.RunPending();
        EXPECT_EQ(handler_.states().back(), (StateReport{12, 0, c.error}));
    }
}

}  // namespace
}  // namespace vopa
