// The engine against an independent WebRTC stack: python3-aiortc answers
// our offer on 127.0.0.1 and echoes what arrives on our data channel.

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/line_process.h"
#include "platform/testing/xrtc_peer.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform {
namespace {

using testing::XrtcChannelEnd;
using testing::XrtcEvents;
using testing::XrtcHandle;
using testing::XrtcPeer;
using testing::XrtcText;

constexpr size_t kPayloadSize = 1024 * 1024;
// aiortc takes messages of at most 64 KiB.
constexpr size_t kMessageSize = 16 * 1024;

std::vector<std::string> CandidateAddresses(const std::string& sdp) {
    std::vector<std::string> addresses;
    std::istringstream lines(sdp);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("a=candidate:", 0) != 0) continue;
        // foundation component transport priority address ...
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 5 && fields >> field; ++i) {
        }
        addresses.push_back(field);
    }
    return addresses;
}

std::string Offer(const std::string& sdp) {
    Json::Value offer;
    offer["type"] = "offer";
    offer["sdp"] = sdp;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, offer);
}

std::string AnswerSdp(const std::string& line) {
    Json::Value answer;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(line.data(), line.data() + line.size(), &answer, &errors)) return {};
    return answer["type"].asString() == "answer" ? answer["sdp"].asString() : std::string();
}

class XrtcAiortcTest : public ::testing::Test {
protected:
    void SetUp() override { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_WARNING); }
    void TearDown() override { EXPECT_EQ(XRTC_Object_GetLiveCount(), 0); }
};

TEST_F(XrtcAiortcTest, AnswersOurOfferAndEchoesTheDataChannel) {
    testing::LineProcess aiortc({"/usr/bin/python3", VOPA_AIORTC_DATA_CHANNEL_PEER});
    ASSERT_TRUE(aiortc.started());
    XrtcEvents events;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory(
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr));
    {
        XrtcPeer peer(factory.get(), events);
        XrtcChannelEnd channel(peer.CreateDataChannel("rtc"), events);
        ASSERT_TRUE(channel.channel());

        // aiortc takes no trickled candidates: the offer goes with all of ours.
        XrtcHandle<XRTC_SessionDescriptionOpaque> offer;
        ASSERT_EQ(peer.CreateOffer(offer), "");
        ASSERT_EQ(peer.SetLocalDescription(offer.get()), "");
        ASSERT_TRUE(peer.WaitForGatheringComplete());
        const std::string offerSdp =
            XrtcText(XRTC_SessionDescription_GetSDP(XRTC_PeerConnection_GetLocalDescription(peer.connection())));
        ASSERT_TRUE(aiortc.WriteLine(Offer(offerSdp)));

        const auto answerLine = aiortc.ReadLine(testing::kXrtcWaitLimit);
        ASSERT_TRUE(answerLine);
        const std::string answerSdp = AnswerSdp(*answerLine);
        ASSERT_FALSE(answerSdp.empty()) << *answerLine;
        for (const std::string& sdp : {offerSdp, answerSdp}) {
            const auto addresses = CandidateAddresses(sdp);
            EXPECT_FALSE(addresses.empty());
            for (const std::string& address : addresses) EXPECT_EQ(address, "127.0.0.1");
        }
        XRTC_SessionDescriptionOpaque* created = nullptr;
        XRTC_StringOpaque* message = nullptr;
        ASSERT_TRUE(XRTC_SessionDescription_Create(XRTC_SDP_ANSWER, answerSdp.c_str(), &created, &message))
            << XrtcText(message);
        XrtcHandle<XRTC_SessionDescriptionOpaque> answer(created);
        ASSERT_EQ(peer.SetRemoteDescription(answer.get()), "");

        ASSERT_TRUE(peer.WaitForConnectionState(XRTC_CONNECTION_CONNECTED));
        ASSERT_TRUE(channel.WaitForState(XRTC_DATA_CHANNEL_OPEN));
        std::mt19937 random(3);
        std::vector<uint8_t> payload(kPayloadSize);
        for (uint8_t& value : payload) value = static_cast<uint8_t>(random());
        ASSERT_EQ(channel.Send(payload, kMessageSize, 1024 * 1024), "");
        ASSERT_TRUE(channel.WaitForReceived(kPayloadSize));
        EXPECT_TRUE(channel.TakeReceived() == payload);
    }
    factory = XrtcHandle<XRTC_PeerConnectionFactoryOpaque>();
}

}  // namespace
}  // namespace vopa::platform
