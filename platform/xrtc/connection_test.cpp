// Two engines in one process connect over 127.0.0.1 and move data both
// ways over a data channel; statistics describe the connection.

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/xrtc_peer.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform {
namespace {

using testing::ConnectXrtcPeers;
using testing::XrtcChannelEnd;
using testing::XrtcEvents;
using testing::XrtcHandle;
using testing::XrtcPeer;
using testing::XrtcText;

// Must stay a multiple of kMessageSize: the transfer test expects exactly 10 MiB / 64 KiB = 160
// messages, and a remainder would add a shorter one.
constexpr size_t kPayloadSize = 10 * 1024 * 1024;
constexpr size_t kMessageSize = 64 * 1024;
// Less than half the payload, so a full transfer is larger than the limit handed to Send.
constexpr uint64_t kQueueLimit = 4 * 1024 * 1024;

// The same seed gives the same bytes on each run. Each byte is the low eight bits of one generator
// output.
std::vector<uint8_t> Payload(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> payload(kPayloadSize);
    for (uint8_t& value : payload) value = static_cast<uint8_t>(random());
    return payload;
}

// A parse failure is recorded but does not stop the test, because ASSERT macros cannot be used in
// a function that returns a value. The caller may then get a null value.
Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
}

// Two factories, one for each side, so the peers share no engine object and meet only through the
// handshake and the network. Both report into one XrtcEvents, which is declared first and
// therefore outlives the peers and channel ends that refer to it.
class XrtcConnectionTest : public ::testing::Test {
protected:
    // The members are already built at this point; a fatal failure here keeps the test body from
    // running with a null factory or connection.
    void SetUp() override {
        ASSERT_TRUE(callerFactory_);
        ASSERT_TRUE(calleeFactory_);
        ASSERT_TRUE(caller_->connection());
        ASSERT_TRUE(callee_->connection());
    }

    // Releases in reverse order of creation: channels, then the connections they belong to, then
    // the factories. It is done by hand because the live count must be read after the last
    // release, which the fixture's destructor would do too late.
    void TearDown() override {
        channels_.clear();
        caller_.reset();
        callee_.reset();
        callerFactory_ = XrtcHandle<XRTC_PeerConnectionFactoryOpaque>();
        calleeFactory_ = XrtcHandle<XRTC_PeerConnectionFactoryOpaque>();
        EXPECT_EQ(XRTC_Object_GetLiveCount(), 0);
    }

    // Opens a channel from caller to callee and connects the two; the
    // caller's end first, the callee's second.
    void ConnectWithChannel() {
        // The channel has to exist before the peers connect, so that there is something to
        // negotiate a transport for.
        XrtcHandle<XRTC_DataChannelOpaque> channel = caller_->CreateDataChannel("rtc");
        ASSERT_TRUE(channel);
        EXPECT_EQ(XrtcText(XRTC_DataChannel_GetLabel(channel.get())), "rtc");
        // The label is read above because the handle is moved away here and `channel` is empty
        // afterwards.
        channels_.push_back(std::make_unique<XrtcChannelEnd>(std::move(channel), events_));
        ASSERT_EQ(ConnectXrtcPeers(*caller_, *callee_, events_), "");
        XrtcHandle<XRTC_DataChannelOpaque> remote = callee_->WaitForRemoteChannel();
        ASSERT_TRUE(remote);
        EXPECT_EQ(XrtcText(XRTC_DataChannel_GetLabel(remote.get())), "rtc");
        channels_.push_back(std::make_unique<XrtcChannelEnd>(std::move(remote), events_));
        // An ASSERT leaves only this helper, not the test that called it, hence the
        // ASSERT_NO_FATAL_FAILURE around each call. Without that, a test would go on to index
        // channels_ that were never added.
        for (auto& end : channels_) ASSERT_TRUE(end->WaitForState(XRTC_DATA_CHANNEL_OPEN));
    }

    XrtcEvents events_;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> callerFactory_{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> calleeFactory_{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
    // Built from the factory handles above, so these members must stay declared after them.
    std::unique_ptr<XrtcPeer> caller_ = std::make_unique<XrtcPeer>(callerFactory_.get(), events_);
    std::unique_ptr<XrtcPeer> callee_ = std::make_unique<XrtcPeer>(calleeFactory_.get(), events_);
    std::vector<std::unique_ptr<XrtcChannelEnd>> channels_;
};

TEST_F(XrtcConnectionTest, MovesTenMebibytesEachWayIntact) {
    ASSERT_NO_FATAL_FAILURE(ConnectWithChannel());
    XrtcChannelEnd& callerEnd = *channels_[0];
    XrtcChannelEnd& calleeEnd = *channels_[1];
    // Different seeds make the two directions differ, so data handed back to its own sender would
    // not pass as received.
    const std::vector<uint8_t> forward = Payload(1);
    const std::vector<uint8_t> backward = Payload(2);

    // Both sends are issued before either side's receipt is checked, so the second transfer does
    // not wait for the first to be confirmed.
    ASSERT_EQ(callerEnd.Send(forward, kMessageSize, kQueueLimit), "");
    ASSERT_EQ(calleeEnd.Send(backward, kMessageSize, kQueueLimit), "");
    ASSERT_TRUE(calleeEnd.WaitForReceived(kPayloadSize));
    ASSERT_TRUE(callerEnd.WaitForReceived(kPayloadSize));

    EXPECT_TRUE(calleeEnd.TakeReceived() == forward);
    EXPECT_TRUE(callerEnd.TakeReceived() == backward);
    // The byte comparison alone would miss messages that were split or joined; the count of 160
    // shows that their boundaries were kept.
    EXPECT_EQ(calleeEnd.receivedMessages(), kPayloadSize / kMessageSize);
}

// Checks the addresses twice: in the candidates each peer gathered, and in the caller's
// statistics, which also list the candidates of the other side.
TEST_F(XrtcConnectionTest, GathersAndUsesLoopbackOnly) {
    ASSERT_NO_FATAL_FAILURE(ConnectWithChannel());
    for (XrtcPeer* peer : {caller_.get(), callee_.get()}) {
        const auto candidates = peer->AllCandidates();
        EXPECT_FALSE(candidates.empty());
        for (const auto& candidate : candidates) {
            EXPECT_STREQ(candidate.record.address, "127.0.0.1") << candidate.line;
            // libwebrtc's name for a host candidate. It is unrelated to "local-candidate" in the
            // statistics, which says whose candidate it is.
            EXPECT_STREQ(candidate.record.type, "local") << candidate.line;
        }
    }
    const Json::Value report = ParseJson(caller_->RequestStatsJson());
    // Counted so that a report without candidate entries fails instead of passing unchecked.
    int candidateEntries = 0;
    for (const Json::Value& entry : report) {
        const std::string type = entry["type"].asString();
        if (type == "local-candidate" || type == "remote-candidate") {
            ++candidateEntries;
            EXPECT_EQ(entry["address"].asString(), "127.0.0.1") << entry.toStyledString();
        }
    }
    EXPECT_GT(candidateEntries, 0);
}

TEST_F(XrtcConnectionTest, StatisticsAreOneJsonArrayWithASucceededCandidatePair) {
    ASSERT_NO_FATAL_FAILURE(ConnectWithChannel());
    const Json::Value report = ParseJson(callee_->RequestStatsJson());
    ASSERT_TRUE(report.isArray());
    bool succeededPair = false;
    for (const Json::Value& entry : report) {
        // Fatal, because looking up a member by name in something other than an object is an error
        // in the JSON library.
        ASSERT_TRUE(entry.isObject());
        EXPECT_TRUE(entry["type"].isString()) << entry.toStyledString();
        EXPECT_TRUE(entry["id"].isString()) << entry.toStyledString();
        // One matching entry is enough, as other pairs may be in other states. "state" is looked
        // up only for candidate pairs; if it is absent, it reads as empty text and does not match.
        succeededPair |= entry["type"].asString() == "candidate-pair" && entry["state"].asString() == "succeeded";
    }
    EXPECT_TRUE(succeededPair) << report.toStyledString();
}

// Reads the states before connecting, while connected and after closing.
TEST_F(XrtcConnectionTest, StatesFollowTheConnectionAndItsClose) {
    EXPECT_EQ(XRTC_PeerConnection_GetSignalingState(caller_->connection()), XRTC_SIGNALING_STABLE);
    EXPECT_EQ(XRTC_PeerConnection_GetConnectionState(caller_->connection()), XRTC_CONNECTION_NEW);
    ASSERT_NO_FATAL_FAILURE(ConnectWithChannel());
    EXPECT_EQ(XRTC_PeerConnection_GetConnectionState(caller_->connection()), XRTC_CONNECTION_CONNECTED);
    EXPECT_EQ(XRTC_PeerConnection_GetIceConnectionState(callee_->connection()), XRTC_ICE_CONNECTION_CONNECTED);

    // Kept as a raw pointer and not released here, while TearDown expects a live count of 0, so
    // the test relies on this call handing over no reference.
    XRTC_SessionDescriptionOpaque* local = XRTC_PeerConnection_GetLocalDescription(callee_->connection());
    ASSERT_TRUE(local);
    // The caller made the offer, so the callee's own description is the answer.
    EXPECT_EQ(XRTC_SessionDescription_GetType(local), XRTC_SDP_ANSWER);
    // Gathered candidates are added to the local description, so its text is fuller than the
    // answer as first created.
    EXPECT_NE(XrtcText(XRTC_SessionDescription_GetSDP(local)).find("a=candidate:"), std::string::npos);

    // The peer's close reaches the other end as a closed channel.
    EXPECT_EQ(testing::XrtcErrorText(XRTC_PeerConnection_Close(caller_->connection())), "");
    EXPECT_TRUE(channels_[1]->WaitForState(XRTC_DATA_CHANNEL_CLOSED));
    EXPECT_EQ(XRTC_PeerConnection_GetSignalingState(caller_->connection()), XRTC_SIGNALING_CLOSED);
}

// Closes only the channel and leaves both connections up, unlike the test above.
TEST_F(XrtcConnectionTest, ClosedChannelRefusesToSendAndTheOtherEndCloses) {
    ASSERT_NO_FATAL_FAILURE(ConnectWithChannel());
    EXPECT_EQ(testing::XrtcErrorText(XRTC_DataChannel_Close(channels_[0]->channel())), "");
    // Closing a channel is an exchange between the two ends, so both states are waited for instead
    // of read at once.
    EXPECT_TRUE(channels_[1]->WaitForState(XRTC_DATA_CHANNEL_CLOSED));
    EXPECT_TRUE(channels_[0]->WaitForState(XRTC_DATA_CHANNEL_CLOSED));
    // Three bytes are far below the message size and the queue limit, so the error must come from
    // the closed state.
    EXPECT_NE(channels_[0]->Send({1, 2, 3}, kMessageSize, kQueueLimit), "");
}

}  // namespace
}  // namespace vopa::platform
