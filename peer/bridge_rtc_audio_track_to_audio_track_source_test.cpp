/*
 * Checks the bridge's lifetime against a fake track that records its sinks and calls them directly
 * on the test's thread. The samples are sent to a real library source, but what arrives there is
 * not asserted.
 */
#include "peer/bridge_rtc_audio_track_to_audio_track_source.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "api/make_ref_counted.h"

namespace vopa {
namespace {

// A local audio track of libwebrtc that the test drives.
class TestAudioTrack : public webrtc::AudioTrackInterface {
public:
    std::string kind() const override { return kAudioKind; }
    std::string id() const override { return "sound"; }
    bool enabled() const override { return true; }
    bool set_enabled(bool) override { return true; }
    TrackState state() const override { return kLive; }
    void RegisterObserver(webrtc::ObserverInterface*) override {}
    void UnregisterObserver(webrtc::ObserverInterface*) override {}
    webrtc::AudioSourceInterface* GetSource() const override { return nullptr; }
    void AddSink(webrtc::AudioTrackSinkInterface* sink) override { sinks.insert(sink); }
    void RemoveSink(webrtc::AudioTrackSinkInterface* sink) override { sinks.erase(sink); }

    // OnData counts frames, not single samples: 960 values in 2 channels make 480 frames, which at
    // 48000 per second last 10 ms. The channel count must not be 0.
    void Deliver(const std::vector<int16_t>& samples, int rate, size_t channels) {
        for (auto* sink : sinks) sink->OnData(samples.data(), 16, rate, channels, samples.size() / channels);
    }

    // Plain pointers without ownership, so a sink must remove itself before it is destroyed.
    std::set<webrtc::AudioTrackSinkInterface*> sinks;
};

TEST(BridgeRtcAudioTrackToAudioTrackSourceTest, JoinsTheTracksSinksForItsLifetime) {
    // make_ref_counted adds the reference counting that TestAudioTrack leaves abstract.
    auto track = rtc::make_ref_counted<TestAudioTrack>();
    {
        Bridge_RtcAudioTrackToAudioTrackSource bridge("sound", track, xrtc::AudioSource::Create());
        EXPECT_EQ(track->sinks.size(), 1u);
        // Ten milliseconds of stereo at 48 kHz reach the library source.
        track->Deliver(std::vector<int16_t>(960, 1000), 48000, 2);
    }
    // The inner block has ended, so the bridge's destructor must have removed its sink.
    EXPECT_TRUE(track->sinks.empty());
    // With no sinks left this calls nothing; a pointer left behind would lead into the destroyed
    // bridge.
    track->Deliver(std::vector<int16_t>(960, 1000), 48000, 2);
}

}  // namespace
}  // namespace vopa
