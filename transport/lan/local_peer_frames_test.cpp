#include "transport/lan/local_peer_frames.h"

#include <event2/buffer.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/logging/unknown_log_component.h"
#include "proto/frame_writer.h"
#include "transport/ev_buffer_byte_stream.h"
#include "transport/testing/owned_evbuffer.h"

namespace vopa::local_peer {
namespace {

using transport::testing::OwnedEvBuffer;

std::string HostFrame(const connect::ConnectLocalServerMesg& message) { return *proto::EncodeFrame(message); }

std::string HelloFrame(bool rtcv2) {
    connect::ConnectLocalServerMesg message;
    message.mutable_server_hello()->set_supports_rtcv2(rtcv2);
    return HostFrame(message);
}

std::string SignalFrame(const std::string& id, const std::string& data) {
    connect::ConnectLocalServerMesg message;
    message.mutable_peer_signal()->set_connection_id(id);
    message.mutable_peer_signal()->set_data(data);
    return HostFrame(message);
}

// Feeds the host's bytes in pieces and records what the reader saw.
class HostBytes {
public:
    ReadEnd Feed(const std::string& bytes) {
        evbuffer_add(buffer_.get(), bytes.data(), bytes.size());
        return ReadServerMessages(GetUnknownLogComponent(), stream_, [this](const connect::ConnectLocalServerMesg& m) {
            if (m.has_server_hello()) seen.push_back(m.server_hello().supports_rtcv2() ? "hello v2" : "hello v1");
            if (m.has_peer_signal()) seen.push_back("signal " + m.peer_signal().connection_id() + ":" + m.peer_signal().data());
        });
    }
    size_t buffered() const { return evbuffer_get_length(buffer_.get()); }

    std::vector<std::string> seen;

private:
    OwnedEvBuffer buffer_{evbuffer_new()};
    EvBufferByteStream stream_{buffer_.get()};
};

TEST(LocalPeerFramesTest, HandlesFramesSplitOrMergedAtEveryByte) {
    const std::string bytes = HelloFrame(true) + SignalFrame("c1", std::string(300, 'd')) + HelloFrame(false);
    const std::vector<std::string> expected = {"hello v2", "signal c1:" + std::string(300, 'd'), "hello v1"};
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        HostBytes host;
        EXPECT_EQ(host.Feed(bytes.substr(0, cut)), ReadEnd::NeedMore);
        EXPECT_EQ(host.Feed(bytes.substr(cut)), ReadEnd::NeedMore);
        EXPECT_EQ(host.seen, expected) << "cut at " << cut;
        EXPECT_EQ(host.buffered(), 0u);
    }
}

TEST(LocalPeerFramesTest, SkipsAnUnreadableFrameAndHandlesTheFramesBehindItAtOnce) {
    HostBytes host;
    const std::string unreadable = std::string("\x03\x12\x05\x08", 4);  // a hello cut short inside
    EXPECT_EQ(host.Feed(unreadable + SignalFrame("c2", "x")), ReadEnd::NeedMore);
    EXPECT_EQ(host.seen, std::vector<std::string>{"signal c2:x"});
}

TEST(LocalPeerFramesTest, RefusesAFrameAboveTheLimitBeforeItArrives) {
    connect::ConnectLocalServerMesg atLimit;
    // prefix 3 + field tag 1 + length 3 + data tag 1 + length 3
    atLimit.mutable_peer_signal()->set_data(std::string(kFrameLimit - 11, 'a'));
    const std::string fits = HostFrame(atLimit);
    ASSERT_EQ(fits.size(), kFrameLimit);
    HostBytes host;
    EXPECT_EQ(host.Feed(fits), ReadEnd::NeedMore);
    EXPECT_EQ(host.seen.size(), 1u);

    atLimit.mutable_peer_signal()->mutable_data()->push_back('a');
    EXPECT_EQ(host.Feed(HostFrame(atLimit).substr(0, 8)), ReadEnd::Refused);
    EXPECT_EQ(host.seen.size(), 1u);
    EXPECT_EQ(HostBytes().Feed(std::string(10, '\xff')), ReadEnd::Refused);
}

TEST(LocalPeerFramesTest, ClientMessagesUseTheirFields) {
    EXPECT_TRUE(ClientHello().has_client_hello());
    EXPECT_TRUE(Ping().has_ping());

    const connect::ConnectLocalClientMesg before = PeerSignal("id", "data", "", false);
    ASSERT_TRUE(before.has_peer_signal());
    EXPECT_FALSE(before.has_peer_signal_after_hello());
    EXPECT_FALSE(before.peer_signal().has_auth_code());

    const connect::ConnectLocalClientMesg after = PeerSignal("id", "data", "code", true);
    ASSERT_TRUE(after.has_peer_signal_after_hello());
    EXPECT_FALSE(after.has_peer_signal());
    EXPECT_EQ(after.peer_signal_after_hello().auth_code(), "code");

    const std::optional<std::string> frame = Frame(Ping());
    EXPECT_EQ(frame, std::string("\x02\x12\x00", 3));
}

}  // namespace
}  // namespace vopa::local_peer
