/*
 * Produces test video and audio in real time and measures what comes out at the other end. The
 * pumps each run a thread that feeds a source until the destructor stops it; the collector counts
 * frames in a sink callback and shares its counters with waiting tests through the events object.
 * PullPlayout fetches interleaved samples, which ToneFrequency and RootMeanSquare then judge.
 */
#include "platform/testing/xrtc_media.h"

#include <cmath>

#include "platform/testing/xrtc_vp8.h"

namespace vopa::platform::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// The thread starts in the initializer list and relies on stop_ and delivered_ being declared
// before thread_. It keeps the bare source pointer, so the source must outlive the pump.
XrtcVideoPump::XrtcVideoPump(XRTC_VideoTrackSourceOpaque* source, int32_t width, int32_t height, uint8_t luma)
    : thread_([this, source, width, height, luma] {
          auto next = std::chrono::steady_clock::now();
          while (!stop_) {
              XRTC_VideoFrame frame{};
              frame.timestamp_us = XRTC_VideoFrame_GetCurrentTimestampMicros();
              frame.buffer = WrapTestFrame(TestFrame::Solid(width, height, luma));
              if (XrtcErrorText(XRTC_VideoTrackSource_DeliverFrame(source, &frame)).empty()) ++delivered_;
              XRTC_Object_Release(frame.buffer);
              // Steps a fixed schedule rather than sleeping 33 ms from now, so time spent on a
              // frame does not add up to drift.
              next += std::chrono::milliseconds(33);
              std::this_thread::sleep_until(next);
          }
      }) {}

XrtcVideoPump::~XrtcVideoPump() {
    stop_ = true;
    thread_.join();
}

XrtcTonePump::XrtcTonePump(XRTC_AudioSourceOpaque* source, double frequency)
    : thread_([this, source, frequency] {
          constexpr int32_t kRate = 48000;
          constexpr size_t kFrames = kRate / 100;
          std::vector<int16_t> chunk(kFrames);
          uint64_t position = 0;
          auto next = std::chrono::steady_clock::now();
          while (!stop_) {
              for (int16_t& sample : chunk) {
                  // position runs on across chunks, so the wave has no jump at their borders. At
                  // 480 Hz one period is 48000 / 480 = 100 samples.
                  sample = static_cast<int16_t>(8000 * std::sin(2 * kPi * frequency * position++ / kRate));
              }
              XRTC_AudioData data{chunk.data(), 16, kRate, 1, kFrames, XRTC_AudioSink_GetCurrentTimestampMillis()};
              XRTC_Object_Release(XRTC_AudioSource_SendData(source, &data));
              next += std::chrono::milliseconds(10);
              std::this_thread::sleep_until(next);
          }
      }) {}

XrtcTonePump::~XrtcTonePump() {
    stop_ = true;
    thread_.join();
}

XrtcVideoCollector::XrtcVideoCollector(XRTC_MediaStreamTrackOpaque* track, XrtcEvents& events)
    : events_(events), sink_(XRTC_VideoSink_Create()) {
    // The callback is in place before the sink is attached, so the first frame to arrive is
    // counted.
    XRTC_AddCallback_VideoSink_OnFrame(sink_.get(), this, &OnFrame);
    XrtcHandle<XRTC_VideoTrackSourceOpaque> source(
        XRTC_VideoTrack_GetSource(XRTC_VideoTrack_From_MediaStreamTrack(track)));
    XRTC_Object_Release(XRTC_VideoTrackSource_AddSink(source.get(), sink_.get()));
}

// Lets go of the sink while the counters still exist; left to member destruction, the counters,
// declared after it, would go first.
XrtcVideoCollector::~XrtcVideoCollector() { sink_ = XrtcHandle<XRTC_VideoSinkOpaque>(); }

bool XrtcVideoCollector::WaitForFrames(int64_t count) {
    return events_.WaitUntil([&] { return frames_ >= count; });
}

int64_t XrtcVideoCollector::frames() {
    int64_t count = 0;
    events_.Access([&] { count = frames_; });
    return count;
}

int64_t XrtcVideoCollector::foreignFrames() {
    int64_t count = 0;
    events_.Access([&] { count = foreign_; });
    return count;
}

double XrtcVideoCollector::lastLuma() {
    double luma = 0;
    events_.Access([&] { luma = lastLuma_; });
    return luma;
}

void XrtcVideoCollector::OnFrame(void* context, const XRTC_VideoFrame* frame) {
    auto& collector = *static_cast<XrtcVideoCollector*>(context);
    const TestFrame* pixels = TestFrameOf(frame->buffer);
    // The mean is worked out before Record, which keeps the pixel loop out of the events' lock.
    const double luma = pixels ? pixels->MeanLuma() : 0;
    collector.events_.Record([&] {
        if (!pixels) {
            ++collector.foreign_;
            return;
        }
        ++collector.frames_;
        collector.lastLuma_ = luma;
    });
}

std::vector<int16_t> PullPlayout(XRTC_VopaAudioDeviceModuleOpaque* module, int32_t rate, int32_t channels,
                                 std::chrono::milliseconds duration) {
    const int32_t chunk = rate / 100;
    // Whole 10 ms chunks only: 25 ms at 48000 Hz stereo gives 480 * 2 * 2 = 1920 samples, and the
    // last 5 ms are dropped.
    std::vector<int16_t> samples(static_cast<size_t>(chunk) * channels * (duration.count() / 10));
    auto next = std::chrono::steady_clock::now();
    for (size_t offset = 0; offset < samples.size(); offset += static_cast<size_t>(chunk) * channels) {
        if (!XRTC_AudioDeviceModule_Pull(module, 16, rate, channels, chunk, samples.data() + offset)) return {};
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    return samples;
}

// Counts whole periods between the first and last rising crossing, so the partial ones at either
// end do not matter. With stereo at 48000 Hz, 11 crossings from index 200 to 2200 span 1000
// frames, and 10 periods in 1/48 s make 480 Hz. Fewer than two crossings give 0.
double ToneFrequency(const std::vector<int16_t>& samples, int32_t channels, int32_t channel, int32_t rate) {
    int64_t crossings = 0;
    size_t first = 0;
    size_t last = 0;
    for (size_t index = channel + channels; index < samples.size(); index += channels) {
        // Zero counts as risen, so -5, 0, 7 is one crossing, at the 0.
        if (samples[index - channels] < 0 && samples[index] >= 0) {
            if (crossings++ == 0) first = index;
            last = index;
        }
    }
    if (crossings < 2) return 0;
    const double seconds = static_cast<double>((last - first) / channels) / rate;
    return static_cast<double>(crossings - 1) / seconds;
}

double RootMeanSquare(const std::vector<int16_t>& samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    // Squares are summed as doubles, since a few full-scale ones would already overflow 32 bits.
    for (int16_t sample : samples) sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

std::string TrackKind(XRTC_MediaStreamTrackOpaque* track) {
    XRTC_StringOpaque* kind = XRTC_MediaStreamTrack_GetKind(track);
    std::string text = XrtcText(kind);
    XRTC_Object_Release(kind);
    return text;
}

std::string TrackId(XRTC_MediaStreamTrackOpaque* track) { return XrtcText(XRTC_MediaStreamTrack_GetId(track)); }

}  // namespace vopa::platform::testing
