#include <event2/buffer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/rtc/message_pump_rtc.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "connect/testing/test_host_process.h"
#include "connect/wrapper/testing/signed_in_viewer.h"
#include "platform/testing/wait_for.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"
#include "proto/rtc/session.pb.h"
#include "session/cloud_chain.h"
#include "transport/session_manager.h"
#include "transport/testing/recording_handlers.h"
#include "transport/transport_aggregator.h"

namespace vopa {
namespace {

using namespace std::chrono_literals;
using platform::testing::WaitFor;
using transport::testing::FakeProtocol;
using transport::testing::RecordingSessionHandler;

// A cloud session as the application builds one: the sign-on wait,
// wake-on-LAN and the tunnel under one chain and the session manager, on a
// pump that is the Connect client's own thread, against the fake Connect
// service and the aiortc test host.
class CloudSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger_->SetSinks({sink_});
        ASSERT_NE(viewer_.service.port(), 0) << "the fake Connect service did not start";
        ASSERT_TRUE(host_.started());
        ASSERT_TRUE(host_.WaitForEvent("signed_on"));
        pump_.SetThread(viewer_.wrapper.connect().GetSignalingThread());
    }
    void TearDown() override {
        if (session_) {
            EXPECT_TRUE(pump_.TryRunSync([&] {
                session_.reset();
                chain_.reset();
            }));
        }
        pump_.Quit();
        if (HasFailure()) {
            for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
            for (const auto& line : host_.lines()) std::cerr << "host: " << line << "\n";
        }
    }

    // The chain of a cloud computer that is online and has no MAC address
    // on record: the wake-on-LAN step sends nothing at all.
    void StartSession() {
        CloudChainTarget target;
        target.connect = &viewer_.wrapper.connect();
        target.server = &viewer_.wrapper.server();
        target.peerId = "host";
        chain_ = MakeCloudChain(log_, target, &pump_);
        ASSERT_TRUE(chain_);
        session_ = std::make_unique<SessionManager>(log_);
        session_->Init(&protocol_, chain_.get(), &pump_, &events_);
        ASSERT_TRUE(pump_.TryRunSync([&] { session_->Connect(); }));
    }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log_ = logger_->GetComponent("rdsess");
    testing::ManualClock clock_;
    testing::ManualThreadRunner gui_{clock_};
    testing::SignedInViewer viewer_{log_, &gui_};
    testing::TestHostProcess host_{viewer_.service, "token-h"};
    MessagePumpRtc pump_;
    FakeProtocol protocol_;
    RecordingSessionHandler events_;
    std::unique_ptr<TransportAggregator> chain_;
    std::unique_ptr<SessionManager> session_;
};

TEST_F(CloudSessionTest, ASignedOffClientSignsOnAndTheTunnelCarriesTheControlStreamBothWays) {
    rtcproto::ControlPeer ping;
    ping.mutable_ping();
    protocol_.SetReply(*proto::EncodeFrame(ping));
    StartSession();

    ASSERT_TRUE(WaitFor([&] { return session_->GetState() == kSessionConnected; }, 40s))
        << "the session did not connect";
    EXPECT_TRUE(pump_.TryRunSync([&] { EXPECT_TRUE(viewer_.wrapper.connect().IsSignedOn()); }));

    // The host speaks first: its peer information as one varint-framed message.
    rtcproto::ControlPeer first;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string received = protocol_.received();
            return proto::ReadFrame(std::span(reinterpret_cast<const uint8_t*>(received.data()), received.size()),
                                    first)
                       .status == proto::FrameStatus::Parsed;
        },
        20s));
    EXPECT_TRUE(first.has_peer_info());
    // The protocol client's answer reaches the host.
    EXPECT_TRUE(host_.WaitForEvent("control_received ping"));

    ASSERT_TRUE(pump_.TryRunSync([&] { session_->Disconnect(); }));
    EXPECT_EQ(session_->GetState(), kSessionEnded);
    EXPECT_EQ(session_->GetFailingTransportId(), kTransportAggregatorId);
    EXPECT_EQ(session_->GetErrorCode(), kTransportNoError);
    EXPECT_EQ(protocol_.disconnects(), std::vector<bool>{true});
    EXPECT_TRUE(host_.WaitForEvent("control_closed rtc"));
}

}  // namespace
}  // namespace vopa
