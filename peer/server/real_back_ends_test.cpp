/*
 * Runs two servers with real connections against each other, and separately checks the list that
 * the audio decoder factory offers. In the tunnel tests server a creates a tunnel, the signalling
 * carries the offer to b, and the test polls with WaitFor until the effect shows up. State of a
 * connection is read through the server's On, while log lines are read from the sink that the
 * fixture installs. What b receives is collected under a mutex, since it may arrive while the test
 * is polling.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "peer/rtcv1/peer_connection.h"
#include "peer/server/peer_connections_server.h"
#include "peer/testing/signalled_servers.h"
#include "platform/testing/wait_for.h"
#include "platform/xrtc/audio_decoder_factory.h"
#include "rtc_base/logging.h"

namespace vopa {
namespace {

using namespace std::chrono_literals;
using platform::testing::WaitFor;

// Two servers on the real back-ends that signal to each other.
class RealBackEndsTest : public ::testing::Test {
protected:
    // Keeps the library's own debug output out of the test's output; once for the suite is enough,
    // as the setting is process-wide.
    static void SetUpTestSuite() { rtc::LogMessage::LogToDebug(rtc::LS_NONE); }
    void SetUp() override { logger_->SetSinks({sink_}); }
    void TearDown() override {
        // The captured log is printed only for a failed test, where it helps to show how far the
        // connections got.
        if (HasFailure()) {
            for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
        }
    }

    struct Incoming {
        std::shared_ptr<RtcPeerInterface> connection;
        std::string label;
    };
    // What server b was handed, as it was handed it.
    std::vector<Incoming> IncomingOfB() {
        // Returns a copy made under the lock, so the caller can inspect it while further tunnels
        // are recorded.
        std::lock_guard lock(mutex_);
        return incoming_;
    }
    // Has to be called before the tunnel is created, or b's event could fire with nobody connected
    // to it.
    void RecordIncomingOfB() {
        servers_.b.server->IncomingTunnel.connect(
            [this](std::shared_ptr<RtcPeerInterface> connection, rtc::scoped_refptr<ConnectStreamInterface>,
                   const std::string& label) {
                std::lock_guard lock(mutex_);
                incoming_.push_back({std::move(connection), label});
            });
    }

    // The order of the members matters: the component comes from the logger, and the servers are
    // built with the component.
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log_ = logger_->GetComponent("test");
    testing::SignalledServers servers_{log_};
    std::mutex mutex_;
    std::vector<Incoming> incoming_;
};

TEST_F(RealBackEndsTest, AnRtcV1TunnelIsAnsweredByAnRtcV1ConnectionMadeFromTheOffer) {
    RecordIncomingOfB();
    auto& a = servers_.a;
    // The fourth argument picks the kind of connection: false gives the rtcv1 PeerConnection that
    // the cast below checks for, true in the next test gives rtcv2.
    const auto stream = a.server->CreateTunnel(log_, "b", "rdp", false, "", {});
    ASSERT_TRUE(stream);
    // Read now, because the connection leaves a's map before the test ends.
    const std::string id = a.On([&] { return a.server->FindPeerConnection(stream)->GetConnectionId(); });
    EXPECT_TRUE(a.On([&] { return std::dynamic_pointer_cast<PeerConnection>(a.server->FindPeerConnection(stream)); }));

    // An assertion rather than an expectation, since front() below needs at least one entry.
    ASSERT_TRUE(WaitFor([&] { return !IncomingOfB().empty(); }, 30s)) << "b never saw the data channel";
    const Incoming incoming = IncomingOfB().front();
    EXPECT_EQ(incoming.label, "rdp");
    EXPECT_TRUE(std::dynamic_pointer_cast<PeerConnection>(incoming.connection));
    // Both ends share one connection id: b's connection carries the id that a's was made with, and
    // names "a" as its peer.
    EXPECT_EQ(servers_.b.On([&] { return incoming.connection->GetConnectionId(); }), id);
    EXPECT_EQ(servers_.b.On([&] { return incoming.connection->GetPeerId(); }), "a");

    // Without local servers b closes the tunnel; a's stream closes and its
    // connection ends with it, and so does b's.
    EXPECT_TRUE(WaitFor([&] { return a.On([&] { return stream->GetState() == rtc::SS_CLOSED; }); }, 30s));
    EXPECT_TRUE(WaitFor([&] { return a.server->ConnectionCount() == 0 && servers_.b.server->ConnectionCount() == 0; },
                        30s));
    EXPECT_TRUE(sink_->HasText("Unknown server - closing tunnel: rdp"));
    EXPECT_TRUE(sink_->HasText("Closing. Reason:5"));
}

TEST_F(RealBackEndsTest, AnOfferToAServerWhoseRtcV2SetUpFailsIsRefusedAndBothConnectionsEnd) {
    auto& a = servers_.a;
    auto& b = servers_.b;
    // Set before the tunnel is created, so that the connection b makes for the offer already gets
    // the unusable certificate.
    b.On([&] { b.server->identityCertificate = "not a certificate"; });
    const auto stream = a.server->CreateTunnel(log_, "b", "rdp", true, "", {});
    ASSERT_TRUE(stream);
    // b's connection cannot answer: it closes, tells a, and leaves b's map.
    ASSERT_TRUE(WaitFor([&] { return sink_->HasText("Peer message refused: the connection was never set up"); }, 30s));
    EXPECT_TRUE(WaitFor([&] { return a.server->ConnectionCount() == 0 && b.server->ConnectionCount() == 0; }, 30s));
    EXPECT_TRUE(sink_->HasText("Got close message from remote: Reason: 7"));
}

// What the factory offers before the library's own decoders: a surround
// Opus format of each known pair, in the order given.
TEST(AudioDecoderFactoryTest, TheGivenCodecPairsAreOfferedBeforeTheLibrarysOwnDecoders) {
    using Pairs = std::vector<std::pair<int32_t, int32_t>>;
    // The entries expected ahead of the library's own, in order.
    struct Case {
        std::optional<Pairs> codecs;
        std::vector<std::pair<size_t, std::string>> extra;  // channels, maximum average bitrate
    };
    // Channel counts follow from the first number of a pair: 2 gives 6 channels and 3 gives 8. The
    // pair {9, 1} is unknown and is skipped, so the last case expects two extra formats from three
    // pairs.
    const std::vector<Case> cases = {
        {std::nullopt, {}},
        {Pairs{}, {}},
        {Pairs{{2, 510000}}, {{6, "510000"}}},
        {Pairs{{3, 450000}, {9, 1}, {2, 256000}}, {{8, "450000"}, {6, "256000"}}},
    };
    // Without codecs the factory offers just the library's decoders, which gives the base count
    // without fixing it to one library build.
    const size_t builtIn = MakeAudioDecoderFactory(std::nullopt).get()->factory->GetSupportedDecoders().size();
    for (const Case& c : cases) {
        const auto factory = MakeAudioDecoderFactory(c.codecs);
        ASSERT_TRUE(factory);
        const auto decoders = factory.get()->factory->GetSupportedDecoders();
        // Must hold before the loop, which indexes the decoders by the position of each extra
        // format.
        ASSERT_EQ(decoders.size(), builtIn + c.extra.size());
        for (size_t index = 0; index < c.extra.size(); ++index) {
            const webrtc::SdpAudioFormat& format = decoders[index].format;
            EXPECT_EQ(format.name, "multiopus");
            EXPECT_EQ(format.num_channels, c.extra[index].first);
            EXPECT_EQ(format.parameters.at("maxaveragebitrate"), c.extra[index].second);
        }
    }
}

}  // namespace
}  // namespace vopa
