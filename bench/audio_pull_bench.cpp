// The playback's pull through the audio module of the linked WebRTC, as the
// device thread runs it: one 10 ms chunk per call, or 5 ms requests served
// alternately from a chunk and from the leftover ring.
#include <api/make_ref_counted.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/logging/logger.h"
#include "bench/allocation_counter.h"
#include "bench/second_thread.h"
#include "media/audio/rtc_audio_module.h"

namespace {

using vopa::bench::allocations;

// Mixed playout audio that costs only its copy.
class SilentTransport : public webrtc::AudioTransport {
public:
    int32_t RecordedDataIsAvailable(const void*, size_t, size_t, size_t, uint32_t, uint32_t, int32_t, uint32_t, bool,
                                    uint32_t&) override {
        return 0;
    }
    int32_t NeedMorePlayData(size_t, size_t, size_t, uint32_t, void*, size_t&, int64_t*, int64_t*) override {
        return 0;
    }
    void PullRenderData(int bits, int, size_t channels, size_t frames, void* data, int64_t*, int64_t*) override {
        std::memset(data, 1, frames * channels * static_cast<size_t>(bits / 8));
    }
};

void Pull(benchmark::State& state) {
    const uint32_t frames = static_cast<uint32_t>(state.range(0));
    SilentTransport transport;
    const auto module = rtc::make_ref_counted<vopa::RtcAudioModule>(vopa::Logger::Instance()->GetComponent("bench"));
    const auto puller = std::make_shared<vopa::RDClientAudioStreamPuller>();
    module->RegisterAudioCallback(&transport);
    module->SetAudioOutput(puller);
    module->SetSilenceThreshold(vopa::TimeVal{1'000'000, 0});
    module->OnIncomingAudioPacket();
    const vopa::RDClientAudioStreamDescription format{1, 48000, 16, 2};
    std::vector<uint8_t> buffer(frames * 4);

    const uint64_t before = allocations;
    for (auto _ : state) {
        puller->pull(format, frames, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    vopa::bench::ReportAllocations(state, before);
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(Pull)->Arg(480)->Arg(240)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
