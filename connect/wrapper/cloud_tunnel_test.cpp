#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "connect/testing/test_host_process.h"
#include "connect/wrapper/testing/signed_in_viewer.h"
#include "peer/connect_stream_interface.h"
#include "platform/testing/wait_for.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"
#include "proto/rtc/session.pb.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

using namespace std::chrono_literals;
using platform::testing::WaitFor;

// The client's wrapper and the aiortc test host, both signed on to the fake
// Connect service: a tunnel opened through the wrapper's server carries the
// host's control stream one way and ours the other.
class CloudTunnelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        logger_->SetSinks({sink_});
        ASSERT_NE(viewer_.service.port(), 0) << "the fake Connect service did not start";
        ASSERT_TRUE(host_.started());
        ASSERT_TRUE(host_.WaitForEvent("signed_on"));
    }
    void TearDown() override {
        if (HasFailure()) {
            for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
            for (const auto& line : host_.lines()) std::cerr << "host: " << line << "\n";
        }
    }

    template <typename F>
    auto OnSignalingThread(F work) {
        return viewer_.wrapper.connect().GetSignalingThread()->BlockingCall(work);
    }

    // Signs on and opens a tunnel to the host; null when it does not open.
    rtc::scoped_refptr<ConnectStreamInterface> OpenTunnel(bool useRtcV2) {
        if (!viewer_.SignOn()) {
            ADD_FAILURE() << "not signed on";
            return nullptr;
        }
        auto stream = viewer_.wrapper.server().CreateTunnel(log_, "host", "rtc", useRtcV2, "", {});
        if (!stream ||
            !WaitFor([&] { return OnSignalingThread([&] { return stream->GetState() == rtc::SS_OPEN; }); }, 30s)) {
            ADD_FAILURE() << "the data channel did not open";
            return nullptr;
        }
        return stream;
    }

    // The host speaks first: its peer information as one varint-framed message.
    bool ReadFirstMessage(const rtc::scoped_refptr<ConnectStreamInterface>& stream, rtcproto::ControlPeer& first) {
        std::string received;
        return WaitFor(
            [&] {
                return OnSignalingThread([&] {
                    char buffer[4096];
                    size_t read = 0;
                    while (stream->Read(buffer, sizeof(buffer), &read, nullptr) == rtc::SR_SUCCESS)
                        received.append(buffer, read);
                    const auto frame = proto::ReadFrame(
                        std::span(reinterpret_cast<const uint8_t*>(received.data()), received.size()), first);
                    return frame.status == proto::FrameStatus::Parsed;
                });
            },
            20s);
    }

    bool Send(const rtc::scoped_refptr<ConnectStreamInterface>& stream, const rtcproto::ControlPeer& message) {
        const std::string bytes = *proto::EncodeFrame(message);
        return OnSignalingThread([&] {
            size_t written = 0;
            return stream->Write(bytes.data(), bytes.size(), &written, nullptr) == rtc::SR_SUCCESS &&
                   written == bytes.size();
        });
    }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log_ = logger_->GetComponent("test");
    testing::ManualClock clock_;
    testing::ManualThreadRunner gui_{clock_};
    testing::SignedInViewer viewer_{log_, &gui_};
    testing::TestHostProcess host_{viewer_.service, "token-h"};
};

class CloudTunnelTest : public CloudTunnelFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(CloudTunnelTest, ATunnelThroughTheServiceCarriesBytesBothWays) {
    const auto stream = OpenTunnel(GetParam());
    ASSERT_TRUE(stream);
    rtcproto::ControlPeer first;
    ASSERT_TRUE(ReadFirstMessage(stream, first));
    EXPECT_TRUE(first.has_peer_info());

    rtcproto::ControlPeer ping;
    ping.mutable_ping();
    ASSERT_TRUE(Send(stream, ping));
    EXPECT_TRUE(host_.WaitForEvent("control_received ping"));
}

// Asked for the desktop, the host adds its tracks and offers them again; the
// server's rtcv2 connection takes them and asks its own decoder factory,
// which has no storages yet, for the VP8 decoder.
using CloudMediaTest = CloudTunnelFixture;

TEST_F(CloudMediaTest, TheHostsDesktopVideoMakesTheServersConnectionAskItsDecoderFactoryForVp8) {
    const auto stream = OpenTunnel(true);
    ASSERT_TRUE(stream);
    rtcproto::ControlPeer first;
    ASSERT_TRUE(ReadFirstMessage(stream, first));
    // The host's offers ask for authorisation, as a transport's own connection has it.
    const std::string connectionId =
        OnSignalingThread([&] { return viewer_.wrapper.server().FindPeerConnection(stream)->GetConnectionId(); });
    viewer_.wrapper.connect().AddAuthorizedConnection("host", connectionId);

    rtcproto::ControlPeer addMedia;
    addMedia.mutable_desktop_client()->mutable_add_media_stream()->set_audio(true);
    ASSERT_TRUE(Send(stream, addMedia));
    EXPECT_TRUE(WaitFor([&] { return sink_->HasText("Track added: desktopvideo(video)"); }, 30s));
    EXPECT_TRUE(WaitFor([&] { return sink_->HasText("Track added: desktopaudio(audio)"); }, 30s));
    EXPECT_TRUE(WaitFor([&] { return sink_->HasText("No storage factory for a VP8 decoder"); }, 30s));
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, CloudTunnelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "rtcv2" : "rtcv1"; });

}  // namespace
}  // namespace vopa
