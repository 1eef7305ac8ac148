#include "platform/testing/xrtc_echo_call.h"

#include <random>
#include <vector>

#include "platform/testing/xrtc_json_signalling.h"

namespace vopa::platform::testing {

XrtcEchoCall::XrtcEchoCall()
    : factory_(XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)),
      peer_(std::make_unique<XrtcPeer>(factory_.get(), events_)),
      channel_(std::make_unique<XrtcChannelEnd>(peer_->CreateDataChannel("rtc"), events_)) {}

XrtcEchoCall::~XrtcEchoCall() {
    channel_.reset();
    peer_.reset();
}

std::string XrtcEchoCall::MakeOffer(std::string& offerJson) {
    if (!channel_->channel()) return "no data channel";
    return MakeJsonOffer(*peer_, offerJson);
}

std::string XrtcEchoCall::AcceptAnswer(const std::string& answerJson) {
    if (std::string error = AcceptJsonAnswer(*peer_, answerJson); !error.empty()) return error;
    if (!channel_->WaitForState(XRTC_DATA_CHANNEL_OPEN)) return "channel not open";
    return {};
}

std::string XrtcEchoCall::Echo(size_t size, size_t messageSize) {
    std::mt19937 random(static_cast<uint32_t>(size));
    std::vector<uint8_t> payload(size);
    for (uint8_t& value : payload) value = static_cast<uint8_t>(random());
    if (std::string error = channel_->Send(payload, messageSize, 1024 * 1024); !error.empty()) return error;
    if (!channel_->WaitForReceived(size)) return "echo did not come back";
    return channel_->TakeReceived() == payload ? std::string() : "echo differs";
}

}  // namespace vopa::platform::testing
