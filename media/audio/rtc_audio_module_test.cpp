/*
 * Pulls audio out of the module the way a playback does and checks each frame by number.
 * CountingTransport plays WebRTC and numbers the frames it hands out, the fixture counts along in
 * `expected`, and a manual clock decides when the module falls silent. Zero therefore means
 * silence, the fill pattern means an untouched frame, and the transport's chunk count shows how
 * often WebRTC was asked. The last two tests work without the fixture and look at the device calls
 * and their traces.
 */
#include "media/audio/rtc_audio_module.h"

#include <api/make_ref_counted.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/testing/instance_capture.h"
#include "base/testing/manual_clock.h"

namespace vopa {
namespace {

// Kind, rate, bits and channels. Two 16-bit samples make 4 bytes, so the tests can treat a frame
// as one uint32_t.
constexpr RDClientAudioStreamDescription kStereo48k{1, 48000, 16, 2};

// The module's component logs traces while this lives.
struct TraceModuleCalls {
    TraceModuleCalls() { Logger::Instance()->SetLevelRules({Logger::LevelRule("audiom", "trace")}); }
    // The logger is shared by the whole process, so the level has to go back to "info"; otherwise
    // the test that expects no log lines could fail after this one.
    ~TraceModuleCalls() { Logger::Instance()->SetLevelRules({Logger::LevelRule("audiom", "info")}); }
};

// WebRTC's side: every frame of 16-bit stereo carries its running number,
// the low half left and the high half right, so a repeated or lost frame
// shows at once.
class CountingTransport : public webrtc::AudioTransport {
public:
    // This and NeedMorePlayData exist because the interface requires them; the module takes its
    // audio through PullRenderData alone.
    int32_t RecordedDataIsAvailable(const void*, size_t, size_t, size_t, uint32_t, uint32_t, int32_t, uint32_t, bool,
                                    uint32_t&) override {
        return 0;
    }
    int32_t NeedMorePlayData(size_t, size_t, size_t, uint32_t, void*, size_t&, int64_t*, int64_t*) override {
        return 0;
    }
    void PullRenderData(int bitsPerSample, int sampleRate, size_t channels, size_t frames, void* data, int64_t*,
                        int64_t*) override {
        EXPECT_EQ(bitsPerSample, 16);
        EXPECT_EQ(channels, 2u);
        // Each request must be for exactly 10 ms, which is 480 frames at 48000 Hz.
        EXPECT_EQ(frames, static_cast<size_t>(sampleRate / 100));
        auto* out = static_cast<uint32_t*>(data);
        for (size_t i = 0; i < frames; ++i) out[i] = next++;
        ++chunks;
    }

    // Starts at 1 so that no numbered frame looks like silence.
    uint32_t next = 1;
    int chunks = 0;
};

class RtcAudioModuleTest : public ::testing::Test {
protected:
    RtcAudioModuleTest() {
        module->RegisterAudioCallback(&transport);
        module->SetAudioOutput(puller);
    }

    // Pulls `frames` frames the way the playback does and checks that they
    // continue the frames pulled before.
    void PullAndExpectContinuous(uint32_t frames) {
        // The pattern shows up in the comparison if the module leaves a frame unwritten.
        std::vector<uint32_t> buffer(frames, 0xdeadbeef);
        puller->pull(kStereo48k, frames, buffer.data());
        // A failed ASSERT leaves only this helper; the calling test goes on.
        for (uint32_t i = 0; i < frames; ++i) ASSERT_EQ(buffer[i], expected++) << "frame " << i << " of " << frames;
    }
    void PacketArrives() { module->OnIncomingAudioPacket(); }

    testing::InstanceCapture capture;
    testing::ManualClock clock;
    CountingTransport transport;
    // The clock and the transport are declared earlier, so they outlive the module, which uses
    // both.
    const rtc::scoped_refptr<RtcAudioModule> module = rtc::make_ref_counted<RtcAudioModule>(
        Logger::Instance()->GetComponent("session"), [this] { return clock.Now(); });
    const std::shared_ptr<RDClientAudioStreamPuller> puller = std::make_shared<RDClientAudioStreamPuller>();
    // The number of the next frame due, starting level with the transport's own count.
    uint32_t expected = 1;
};

// The request of 440 empties the ring without a new chunk, so the final 480 needs exactly one
// more, the eighth.
TEST_F(RtcAudioModuleTest, ServesAnyRequestFromTenMillisecondChunksAndLeftovers) {
    struct Step {
        uint32_t frames;
        int chunksAfter;
    };
    // 240-frame requests alternate between pulling a chunk and the ring;
    // 960 takes two chunks directly; 1000 takes three and keeps 440 frames.
    const Step steps[] = {{240, 1}, {240, 1}, {240, 2}, {240, 2}, {960, 4}, {1000, 7}, {440, 7}, {480, 8}};
    // Needed even though the clock stands still from here on: without any packet the module would
    // answer with silence.
    PacketArrives();
    for (const Step& step : steps) {
        PullAndExpectContinuous(step.frames);
        EXPECT_EQ(transport.chunks, step.chunksAfter) << "after a request of " << step.frames;
    }
}

TEST_F(RtcAudioModuleTest, AnswersSilenceOnlyAfterTheThresholdWithoutPackets) {
    PacketArrives();
    EXPECT_TRUE(puller->active.Get());
    // Exactly the default threshold, which still counts as audio.
    clock.AdvanceMilliseconds(150);
    PullAndExpectContinuous(480);

    // Now 151 ms have passed, the first whole millisecond beyond the threshold.
    clock.AdvanceMilliseconds(1);
    std::vector<uint32_t> buffer(480, 0xdeadbeef);
    puller->pull(kStereo48k, 480, buffer.data());
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint32_t frame) { return frame == 0; }));
    EXPECT_FALSE(puller->active.Get());
    // Silence took nothing from the transport, so the pull at the end of the test continues with
    // frame 481.
    EXPECT_EQ(transport.chunks, 1);

    module->SetSilenceThreshold(TimeVal{1, 0});
    PacketArrives();
    EXPECT_TRUE(puller->active.Get());
    // Again exactly the threshold, now one second.
    clock.AdvanceMilliseconds(1000);
    PullAndExpectContinuous(480);
}

TEST_F(RtcAudioModuleTest, SilenceKeepsLeftoversInFrontAndEmptiesTheRing) {
    PacketArrives();
    PullAndExpectContinuous(380);  // 100 frames stay in the ring
    // Past the threshold while the ring still holds frames 381 to 480.
    clock.AdvanceMilliseconds(151);
    std::vector<uint32_t> buffer(240, 0xdeadbeef);
    puller->pull(kStereo48k, 240, buffer.data());
    // `expected` stands at 381 after the first pull, the number of the oldest frame in the ring.
    for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(buffer[i], expected + i);
    EXPECT_TRUE(std::all_of(buffer.begin() + 100, buffer.end(), [](uint32_t frame) { return frame == 0; }));
}

TEST_F(RtcAudioModuleTest, IsSilentBeforeTheFirstPacket) {
    const TraceModuleCalls traceCalls;
    // A second module, created after the trace level was raised. It has no puller, so PullAudio is
    // called directly and has to cope with the empty pointer.
    const rtc::scoped_refptr<RtcAudioModule> traced = rtc::make_ref_counted<RtcAudioModule>(
        Logger::Instance()->GetComponent("session"), [this] { return clock.Now(); });
    traced->RegisterAudioCallback(&transport);
    std::vector<uint32_t> buffer(480, 0xdeadbeef);
    traced->PullAudio(kStereo48k, 480, buffer.data());
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint32_t frame) { return frame == 0; }));
    EXPECT_EQ(transport.chunks, 0);
    const auto texts = capture.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Returning silence"), texts.end());
}

TEST_F(RtcAudioModuleTest, LeavesTheBufferAloneWithoutATransport) {
    // Replaces the transport that the fixture registered. A packet still arrives, so neither audio
    // nor silence may be written for lack of a transport alone.
    module->RegisterAudioCallback(nullptr);
    PacketArrives();
    std::vector<uint32_t> buffer(480, 0xdeadbeef);
    puller->pull(kStereo48k, 480, buffer.data());
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint32_t frame) { return frame == 0xdeadbeef; }));
}

TEST_F(RtcAudioModuleTest, FollowsOnlyTheLatestPuller) {
    const auto second = std::make_shared<RDClientAudioStreamPuller>();
    module->SetAudioOutput(second);
    PacketArrives();
    std::vector<uint32_t> buffer(480, 0xdeadbeef);
    // The first puller's signal no longer reaches the module, so no chunk is taken, although
    // packets are fresh.
    puller->pull(kStereo48k, 480, buffer.data());
    EXPECT_EQ(transport.chunks, 0);
    EXPECT_TRUE(second->active.Get());
    second->pull(kStereo48k, 480, buffer.data());
    EXPECT_EQ(transport.chunks, 1);
}

TEST_F(RtcAudioModuleTest, RefusesFormatsItCannotChunkWithSilence) {
    PacketArrives();
    // Three ways to fail the check: 4-bit samples, a rate at which 10 ms hold no whole frame (50 /
    // 100 is 0), and a chunk of 3840 frames of 16 bytes, 61440 in all, that exceeds the scratch
    // buffer.
    for (const RDClientAudioStreamDescription format :
         {RDClientAudioStreamDescription{1, 48000, 4, 2}, RDClientAudioStreamDescription{1, 50, 16, 2},
          RDClientAudioStreamDescription{1, 384000, 16, 8}}) {
        // Exactly enough for the widest format: 256 frames of eight 16-bit channels are 4096
        // bytes.
        std::vector<uint8_t> buffer(4096, 0xab);
        module->PullAudio(format, 256, buffer.data());
        const size_t filled = 256 * BytesPerFrame(format.bitsPerSample, format.channels);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + filled, [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(transport.chunks, 0);
}

TEST(RtcAudioModule, GivesFixedDeviceAnswers) {
    testing::InstanceCapture capture;
    const auto module = rtc::make_ref_counted<RtcAudioModule>(Logger::Instance()->GetComponent("device"));
    EXPECT_TRUE(module->Initialized());
    EXPECT_FALSE(module->PlayoutIsInitialized());
    EXPECT_FALSE(module->Playing());
    EXPECT_FALSE(module->Recording());
    EXPECT_FALSE(module->BuiltInAECIsAvailable());
    EXPECT_EQ(module->EnableBuiltInAEC(true), -1);
    EXPECT_EQ(module->InitPlayout(), 0);
    EXPECT_EQ(module->StartPlayout(), 0);

    bool flag = false;
    EXPECT_EQ(module->StereoPlayoutIsAvailable(&flag), 0);
    EXPECT_TRUE(flag);
    flag = false;
    EXPECT_EQ(module->StereoRecording(&flag), 0);
    EXPECT_TRUE(flag);
    flag = false;
    // Unlike the stereo queries above, this one returns 0 and leaves the flag false.
    EXPECT_EQ(module->PlayoutIsAvailable(&flag), 0);
    EXPECT_FALSE(flag);
    // An arbitrary value that must survive, as the module reports no delay of its own.
    uint16_t delay = 7;
    EXPECT_EQ(module->PlayoutDelay(&delay), 0);
    EXPECT_EQ(delay, 7);

    EXPECT_TRUE(capture.texts().empty());  // nothing below trace
}

TEST(RtcAudioModule, TracesEveryDeviceCallByName) {
    // Capture and trace level are in place before the module exists, so the constructor's own line
    // comes first in the list.
    testing::InstanceCapture capture;
    const TraceModuleCalls traceCalls;
    const auto module = rtc::make_ref_counted<RtcAudioModule>(Logger::Instance()->GetComponent("device"));
    module->InitPlayout();
    // The explicit uint16_t selects the overload by index and the enum value below the other one;
    // both must trace the same name.
    module->SetPlayoutDevice(uint16_t{1});
    module->SetPlayoutDevice(webrtc::AudioDeviceModule::kDefaultDevice);
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"vopa::RtcAudioModule::RtcAudioModule", "vopa::RtcAudioModule::InitPlayout",
                                        "vopa::RtcAudioModule::SetPlayoutDevice",
                                        "vopa::RtcAudioModule::SetPlayoutDevice"}));
}

}  // namespace
}  // namespace vopa
