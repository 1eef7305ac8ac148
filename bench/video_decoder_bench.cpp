// Decoding 1080p VP8 and AV1 streams of vpxenc and aomenc through our
// decoders (decode, and for VP8 the copy into a pooled storage; dav1d
// writes into pooled storages itself) against bare libvpx and dav1d with
// their own buffers, in the same run. Each iteration decodes the whole
// stream; "frame_time" is the time per frame.

#include <benchmark/benchmark.h>
#include <dav1d/dav1d.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/logging/logger.h"
#include "base/system/cpu_info.h"
#include "media/decoder/rtc_dav1d_decoder.h"
#include "media/decoder/rtc_vpx_decoder.h"
#include "media/pooled_storage_factory.h"
#include "media/testing/reference_streams.h"
#include "peer/xrtc/data_buffer.h"

namespace {

// Four benchmarks decode the same two streams, once through our decoder and once through the bare
// library for each codec. The streams are made on first use, before the timed loops, and shared,
// so both sides get identical bytes. DecodeWithOurs drives either of our decoders through their
// common interface and counts the frames its signal delivers, while the bare versions feed a
// packet and fetch the picture themselves. Every run replays the stream on one open decoder and
// reports through SetFrameTime.
constexpr int kFrames = 12;

const vopa::testing::ReferenceStream& Stream(const std::string& encoder) {
    // Both streams are made on the first call, whichever is asked for. The key frame distance of
    // 999 lies far beyond the 12 frames, so it forces no key frame after the first.
    static const vopa::testing::ReferenceStream vp8 = vopa::testing::MakeReferenceStream(
        {1920, 1080, "420jpeg", vopa::PixelFormat::kI420, 1, 1, 1, kFrames}, "vpxenc",
        {"--codec=vp8", "--rt", "--cpu-used=8", "--kf-max-dist=999"});
    static const vopa::testing::ReferenceStream av1 = vopa::testing::MakeReferenceStream(
        {1920, 1080, "420jpeg", vopa::PixelFormat::kI420, 1, 1, 1, kFrames}, "aomenc",
        {"--rt", "--cpu-used=10", "--kf-max-dist=999"});
    // Any name other than "vpxenc" selects the AV1 stream. A failure is left in the stream's error
    // text, which the callers test before decoding.
    return encoder == "vpxenc" ? vp8 : av1;
}

// Frames cross threads in the client, so shared pointers count atomically
// there; a second thread makes them do so here too.
void StartSecondThread() {
    std::thread([] {}).join();
}

void SetFrameTime(benchmark::State& state, size_t frames) {
    // The frames of one iteration are multiplied by the iterations and divided by the time, then
    // inverted: 10 iterations of 12 frames in 0.6 s are 200 frames per second, reported as 0.005 s
    // per frame.
    state.counters["frame_time"] = benchmark::Counter(static_cast<double>(frames),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void DecodeWithOurs(benchmark::State& state, vopa::RtcVideoDecoderInterface& decoder,
                    const vopa::testing::ReferenceStream& stream) {
    StartSecondThread();
    if (!stream.error.empty() || !decoder.Init()) {
        state.SkipWithError("no stream or no decoder");
        return;
    }
    // The packets are filled before the loop so that copying them is not timed, and they stay here
    // because each decode call gets only a pointer to its packet.
    std::vector<xrtc::DataBuffer> packets;
    for (const auto& frame : stream.frames) {
        packets.push_back(xrtc::DataBuffer::Create(frame.size()));
        std::memcpy(packets.back().GetData(), frame.data(), frame.size());
    }
    size_t delivered = 0;
    auto connection = decoder.FrameDecoded.connect(
        [&](const XRTC_VideoDecoder_DecodeInfo&, vopa::BitmapBuffer& frame) {
            benchmark::DoNotOptimize(frame);
            ++delivered;
        });
    // Each pass starts the stream again without a new Init; its first frame is a key frame, which
    // needs nothing from the pass before.
    for (auto _ : state) {
        for (const auto& packet : packets) {
            XRTC_VideoDecoder_DecodeInfo info{};
            info.data = packet.get();
            benchmark::DoNotOptimize(decoder.Decode(&info));
        }
    }
    // The handler refers to the local counter, so it is detached before the function returns.
    connection.disconnect();
    // One frame is expected per packet: 12 packets over 50 iterations must deliver 600. A frame
    // still held back by the decoder at the end counts as lost too.
    if (delivered != packets.size() * state.iterations()) state.SkipWithError("frames were lost");
    SetFrameTime(state, packets.size());
}

std::shared_ptr<vopa::LogComponent> Log() {
    // One logger serves all runs and lives until the process ends.
    static const std::shared_ptr<vopa::Logger> logger = vopa::Logger::Create();
    return logger->GetComponent("bench");
}

void BM_Vp8OurDecoder(benchmark::State& state) {
    vopa::RtcVPXDecoderFactory family(Log(), 8, false);
    auto decoder = family.Create(family.SupportedCodecs().front(), std::make_shared<vopa::PooledStorageFactory>());
    DecodeWithOurs(state, *decoder, Stream("vpxenc"));
}
BENCHMARK(BM_Vp8OurDecoder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Vp8BareLibvpx(benchmark::State& state) {
    StartSecondThread();
    const auto& stream = Stream("vpxenc");
    vpx_codec_ctx_t codec{};
    vpx_codec_dec_cfg_t config{};
    // A machine with 4 cores gets 4 threads, one with 32 gets 8.
    config.threads = std::min(8u, vopa::CPUInfo::CoreCount());
    // The stream is tested first, so without one the codec is never opened and the early return
    // has nothing to destroy.
    if (!stream.error.empty() || vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), &config, 0) != VPX_CODEC_OK) {
        state.SkipWithError("no stream or no decoder");
        return;
    }
    for (auto _ : state) {
        for (const auto& frame : stream.frames) {
            vpx_codec_decode(&codec, reinterpret_cast<const uint8_t*>(frame.data()),
                             static_cast<unsigned>(frame.size()), nullptr, 1);
            // A null iterator starts at the first picture of this packet. The picture belongs to
            // the codec, so there is nothing to release.
            vpx_codec_iter_t iterator = nullptr;
            benchmark::DoNotOptimize(vpx_codec_get_frame(&codec, &iterator));
        }
    }
    vpx_codec_destroy(&codec);
    SetFrameTime(state, stream.frames.size());
}
BENCHMARK(BM_Vp8BareLibvpx)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Av1OurDecoder(benchmark::State& state) {
    vopa::RtcDav1dDecoderFactory family(Log(), 16);
    auto decoder = family.Create(family.SupportedCodecs().front(), std::make_shared<vopa::PooledStorageFactory>());
    DecodeWithOurs(state, *decoder, Stream("aomenc"));
}
BENCHMARK(BM_Av1OurDecoder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Av1BareDav1d(benchmark::State& state) {
    StartSecondThread();
    const auto& stream = Stream("aomenc");
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    settings.n_threads = static_cast<int>(std::min(16u, vopa::CPUInfo::CoreCount()));
    // With a delay of one frame dav1d finishes each picture before taking the next packet, so the
    // fetch below can succeed for each one; a longer delay would let it hold back the first
    // pictures.
    settings.max_frame_delay = 1;
    Dav1dContext* context = nullptr;
    if (!stream.error.empty() || dav1d_open(&context, &settings) != 0) {
        state.SkipWithError("no stream or no decoder");
        return;
    }
    for (auto _ : state) {
        for (const auto& frame : stream.frames) {
            Dav1dData data{};
            // dav1d reads the stream's own bytes without a copy. The release callback is empty
            // because the stream keeps owning them.
            dav1d_data_wrap(&data, reinterpret_cast<const uint8_t*>(frame.data()), frame.size(),
                            [](const uint8_t*, void*) {}, nullptr);
            dav1d_send_data(context, &data);
            Dav1dPicture picture{};
            // Gives the picture's reference back, so that dav1d can reuse its memory.
            if (dav1d_get_picture(context, &picture) == 0) dav1d_picture_unref(&picture);
            // A packet taken in full leaves data empty and this does nothing; otherwise it drops
            // the rest.
            dav1d_data_unref(&data);
        }
    }
    dav1d_close(&context);
    SetFrameTime(state, stream.frames.size());
}
BENCHMARK(BM_Av1BareDav1d)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
