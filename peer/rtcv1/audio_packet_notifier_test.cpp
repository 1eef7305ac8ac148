/*
 * Checks that the notifier counts each frame it is given and hands it to the callback registered
 * for the frame's stream, or else to the general callback. The frames are fakes that carry little
 * more than a stream number, and the recording callbacks keep those numbers in order of arrival.
 */
#include "peer/rtcv1/audio_packet_notifier.h"

#include <gtest/gtest.h>

#include <vector>

#include "api/make_ref_counted.h"

namespace vopa {
namespace {

class FakeFrame : public webrtc::TransformableFrameInterface {
public:
    explicit FakeFrame(uint32_t ssrc) : ssrc_(ssrc) {}
    rtc::ArrayView<const uint8_t> GetData() const override { return {}; }
    void SetData(rtc::ArrayView<const uint8_t>) override {}
    uint8_t GetPayloadType() const override { return 111; }
    uint32_t GetSsrc() const override { return ssrc_; }
    uint32_t GetTimestamp() const override { return 0; }

private:
    const uint32_t ssrc_;
};

class RecordingCallback : public webrtc::TransformedFrameCallback {
public:
    void OnTransformedFrame(std::unique_ptr<webrtc::TransformableFrameInterface> frame) override {
        ssrcs.push_back(frame->GetSsrc());
    }
    std::vector<uint32_t> ssrcs;
};

TEST(AudioPacketNotifierTest, TellsOfEachFrameAndPassesItToTheCallbackOfItsStream) {
    int packets = 0;
    auto notifier = rtc::make_ref_counted<AudioPacketNotifier>([&packets] { ++packets; });
    auto general = rtc::make_ref_counted<RecordingCallback>();
    auto ofStream = rtc::make_ref_counted<RecordingCallback>();
    notifier->RegisterTransformedFrameCallback(general);
    notifier->RegisterTransformedFrameSinkCallback(ofStream, 7);
    // Stream 7 has a callback of its own, so the general one does not see this frame.
    notifier->Transform(std::make_unique<FakeFrame>(7));
    notifier->Transform(std::make_unique<FakeFrame>(8));
    // Without its own callback, stream 7 falls back to the general one, which therefore ends with
    // 8, 7.
    notifier->UnregisterTransformedFrameSinkCallback(7);
    notifier->Transform(std::make_unique<FakeFrame>(7));
    notifier->UnregisterTransformedFrameCallback();
    // No callback is left: the frame is still counted, as the fourth, but reaches neither
    // recorder.
    notifier->Transform(std::make_unique<FakeFrame>(9));
    EXPECT_EQ(packets, 4);
    EXPECT_EQ(ofStream->ssrcs, std::vector<uint32_t>{7});
    EXPECT_EQ(general->ssrcs, (std::vector<uint32_t>{8, 7}));
}

}  // namespace
}  // namespace vopa
