#include "transport/lan/local_peer_client.h"

#include <event2/buffer.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/logging/unknown_log_component.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"
#include "transport/testing/owned_evbuffer.h"

namespace vopa {
namespace {

using transport::testing::OwnedEvBuffer;

class LocalPeerClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        client_.SetStreams(input_.get(), output_.get());
        client_.ServerHelloReceived.connect([this](const connect::ConnectLocalServerHelloMesg& hello) {
            seen_.push_back(std::string("hello ") + (hello.supports_rtcv2() ? "v2" : "v1"));
        });
        client_.PeerMessageReceived.connect([this](const ConnectInterface::PeerMesg& message) {
            seen_.push_back("signal " + message.connectionId + ":" + message.data);
        });
    }

    void HostSends(const std::string& bytes) { evbuffer_add(input_.get(), bytes.data(), bytes.size()); }

    // The next message the client wrote, taken off the output buffer.
    connect::ConnectLocalClientMesg Written() {
        connect::ConnectLocalClientMesg message;
        const size_t length = evbuffer_get_length(output_.get());
        const proto::FrameRead read =
            proto::ReadFrame({evbuffer_pullup(output_.get(), -1), length}, message);
        EXPECT_EQ(read.status, proto::FrameStatus::Parsed);
        evbuffer_drain(output_.get(), read.consumed);
        return message;
    }

    static std::string Hello(bool rtcv2) {
        connect::ConnectLocalServerMesg message;
        message.mutable_server_hello()->set_supports_rtcv2(rtcv2);
        return *proto::EncodeFrame(message);
    }

    OwnedEvBuffer input_{evbuffer_new()};
    OwnedEvBuffer output_{evbuffer_new()};
    LocalPeerClient client_{GetUnknownLogComponent()};
    std::vector<std::string> seen_;
};

TEST_F(LocalPeerClientTest, SignalsGoInFieldOneBeforeTheHelloAndFieldFourAfter) {
    client_.SendClientHello();
    EXPECT_TRUE(Written().has_client_hello());
    client_.SendPeerSignal("ignored", "c1", "offer", "", true);
    const connect::ConnectLocalClientMesg before = Written();
    ASSERT_TRUE(before.has_peer_signal());
    EXPECT_EQ(before.peer_signal().connection_id(), "c1");
    EXPECT_FALSE(before.peer_signal().has_auth_code());

    HostSends(Hello(true));
    client_.SendPeerSignal("ignored", "c1", "candidate", "code", false);
    const connect::ConnectLocalClientMesg after = Written();
    ASSERT_TRUE(after.has_peer_signal_after_hello());
    EXPECT_EQ(after.peer_signal_after_hello().data(), "candidate");
    EXPECT_EQ(after.peer_signal_after_hello().auth_code(), "code");
}

TEST_F(LocalPeerClientTest, HandlesTwoFramesOfOneReadInOrderAndMergesHellos) {
    connect::ConnectLocalServerMesg both;
    both.mutable_server_hello()->set_flag_1(true);
    both.mutable_peer_signal()->set_connection_id("c2");
    both.mutable_peer_signal()->set_data("answer");
    HostSends(Hello(true) + *proto::EncodeFrame(both));
    EXPECT_EQ(seen_, (std::vector<std::string>{"hello v2", "hello v2", "signal c2:answer"}));
    EXPECT_EQ(evbuffer_get_length(input_.get()), 0u);
}

TEST_F(LocalPeerClientTest, ReportsAnOversizedHostFrame) {
    bool refused = false;
    client_.StreamRefused.connect([&] { refused = true; });
    HostSends(std::string("\x81\x80\x80\x01", 4));  // 2 MiB announced
    EXPECT_TRUE(refused);
}

TEST_F(LocalPeerClientTest, WithoutStreamsNothingIsWrittenAndPingsStaySilent) {
    client_.SetStreams(nullptr, nullptr);
    client_.SendPing();
    client_.SendClientHello();
    client_.SendPeerSignal("", "c", "d", "", false);
    HostSends(Hello(false));
    EXPECT_EQ(evbuffer_get_length(output_.get()), 0u);
    EXPECT_TRUE(seen_.empty());

    client_.SetStreams(input_.get(), output_.get());
    client_.SendPing();
    EXPECT_TRUE(Written().has_ping());
}

}  // namespace
}  // namespace vopa
