// Encoding 1080p screen content with our VP8 encoder against bare libvpx
// with the same configuration and the same per-frame controls, in the same
// run. Every frame scrolls the whole screen (the capturer reports it all as
// changed), so both encode every macroblock; the difference is what our
// encoder adds: the control's steering, the active map, collecting the
// partitions, the callback and the statistics.

#include <benchmark/benchmark.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "api/video/video_frame.h"
#include "base/logging/logger.h"
#include "media/encoder/bitmap_video_frame_buffer.h"
#include "media/encoder/rtc_video_encoder_control.h"
#include "media/encoder/rtc_vp8_encoder.h"
#include "media/encoder/vp8_rate_tables.h"
#include "media/testing/captured_storage.h"

namespace {

constexpr vopa::Size k1080p{1920, 1080};
constexpr uint32_t kKbps = 8000;
constexpr int kFrames = 16;
constexpr int kLineHeight = 18;

// Frames cross threads in the client, so shared pointers count atomically
// there; a second thread makes them do so here too.
void StartSecondThread() {
    std::thread([] {}).join();
}

// A desktop: a light background with lines of dark "glyphs" in a few
// colours, scrolled up by `frame` lines of text.
std::shared_ptr<vopa::testing::CapturedStorage> ScreenFrame(int frame) {
    auto storage = std::make_shared<vopa::testing::CapturedStorage>(k1080p);
    vopa::I420Buffer& planes = *storage->GetI420();
    for (int32_t y = 0; y < k1080p.height; ++y) {
        const int32_t line = y / kLineHeight + frame;
        std::mt19937 glyphs(static_cast<uint32_t>(line));
        uint8_t* row = planes.DataY() + y * planes.StrideY();
        std::memset(row, 235, k1080p.width);
        if (y % kLineHeight >= 14) continue;
        for (int32_t x = 40; x + 9 < k1080p.width - 40; x += 9) {
            const uint32_t glyph = glyphs();
            if (glyph % 7 == 0) continue;  // a space
            for (int32_t dx = 0; dx < 7; ++dx) {
                if ((glyph >> ((y % kLineHeight) + dx)) & 1) row[x + dx] = 16;
            }
        }
    }
    for (int32_t y = 0; y < k1080p.height / 2; ++y) {
        const bool tinted = (y * 2 / kLineHeight + frame) % 5 == 0;
        std::memset(planes.DataU() + y * planes.StrideU(), tinted ? 150 : 128, k1080p.width / 2);
        std::memset(planes.DataV() + y * planes.StrideV(), tinted ? 100 : 128, k1080p.width / 2);
    }
    return storage;
}

std::vector<std::shared_ptr<vopa::testing::CapturedStorage>> ScreenFrames() {
    std::vector<std::shared_ptr<vopa::testing::CapturedStorage>> frames;
    for (int i = 0; i < kFrames; ++i) frames.push_back(ScreenFrame(i));
    return frames;
}

class DiscardingCallback : public webrtc::EncodedImageCallback {
public:
    Result OnEncodedImage(const webrtc::EncodedImage& image, const webrtc::CodecSpecificInfo*) override {
        benchmark::DoNotOptimize(image.size());
        return Result(Result::OK);
    }
};

// Our encoder as the video engine drives it, set up for 1080p at kKbps.
struct OurEncoder {
    explicit OurEncoder(int32_t maxThreads) : encoder(logger->GetComponent("bench"), control, maxThreads) {
        webrtc::VideoCodec codec;
        codec.codecType = webrtc::kVideoCodecVP8;
        codec.width = k1080p.width;
        codec.height = k1080p.height;
        codec.startBitrate = kKbps;
        encoder.RegisterEncodeCompleteCallback(&callback);
        encoder.InitEncode(&codec, webrtc::VideoEncoder::Settings(webrtc::VideoEncoder::Capabilities(false), 1, 1200));
        encoder.SetRates(kKbps, 30);
    }

    std::shared_ptr<vopa::Logger> logger = vopa::Logger::Create();
    std::shared_ptr<vopa::RtcVideoEncoderControl> control =
        std::make_shared<vopa::RtcVideoEncoderControl>(logger->GetComponent("bench"));
    DiscardingCallback callback;
    vopa::RtcVP8Encoder encoder;
};

void BM_Encode1080pScreen_RtcVP8Encoder(benchmark::State& state) {
    StartSecondThread();
    const auto frames = ScreenFrames();
    OurEncoder ours(static_cast<int32_t>(state.range(0)));
    uint32_t rtp = 0;
    int index = 0;
    for (auto _ : state) {
        auto& storage = frames[index++ % kFrames];
        storage->ring().Push({0, 0, k1080p.width, k1080p.height});
        const auto buffer = vopa::BitmapVideoFrameBuffer::Create(vopa::BitmapBuffer(storage));
        rtp += 3000;
        const auto frame = webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).set_timestamp_rtp(rtp).build();
        ours.encoder.Encode(frame, nullptr);
    }
}

void BM_Encode1080pScreen_BareLibvpx(benchmark::State& state) {
    StartSecondThread();
    const auto frames = ScreenFrames();
    // The configuration our encoder arrives at, taken from it.
    const vpx_codec_enc_cfg_t config = OurEncoder(static_cast<int32_t>(state.range(0))).encoder.config();
    vpx_codec_ctx_t codec;
    vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &config, VPX_CODEC_USE_OUTPUT_PARTITION);
    vpx_codec_control(&codec, VP8E_SET_SCREEN_CONTENT_MODE, 1);
    vpx_codec_control(&codec, VP8E_SET_TOKEN_PARTITIONS, 3);
    vpx_codec_control(&codec, VP8E_SET_NOISE_SENSITIVITY, 0);
    vpx_codec_control(&codec, VP8E_SET_MAX_INTRA_BITRATE_PCT, 100);
    const unsigned cols = (k1080p.width + 15) / 16;
    const unsigned rows = (k1080p.height + 15) / 16;
    std::vector<uint8_t> map(cols * rows, 1);
    vpx_active_map_t active{map.data(), rows, cols};
    std::vector<uint8_t> output(k1080p.width * k1080p.height * 3 / 2);
    vpx_image_t image;
    vpx_img_wrap(&image, VPX_IMG_FMT_I420, k1080p.width, k1080p.height, 1, nullptr);
    vpx_codec_pts_t pts = 0;
    int index = 0;
    for (auto _ : state) {
        const vopa::I420Buffer& planes = *frames[index++ % kFrames]->GetI420();
        vpx_codec_control(&codec, VP8E_SET_CPUUSED, vopa::CpuUsedForBitrate(kKbps));
        vpx_codec_control(&codec, VP8E_SET_ACTIVEMAP, &active);
        vpx_codec_enc_config_set(&codec, &config);
        vpx_codec_control(&codec, VP8E_SET_STATIC_THRESHOLD, vopa::StaticThresholdForBitrate(kKbps));
        image.planes[VPX_PLANE_Y] = planes.DataY();
        image.planes[VPX_PLANE_U] = planes.DataU();
        image.planes[VPX_PLANE_V] = planes.DataV();
        image.stride[VPX_PLANE_Y] = static_cast<int>(planes.StrideY());
        image.stride[VPX_PLANE_U] = static_cast<int>(planes.StrideU());
        image.stride[VPX_PLANE_V] = static_cast<int>(planes.StrideV());
        vpx_codec_encode(&codec, &image, pts, 1500, 0, VPX_DL_REALTIME);
        pts += 1500;
        size_t length = 0;
        vpx_codec_iter_t iterator = nullptr;
        while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec, &iterator)) {
            if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
            std::memcpy(output.data() + length, packet->data.frame.buf, packet->data.frame.sz);
            length += packet->data.frame.sz;
            if (!(packet->data.frame.flags & VPX_FRAME_IS_FRAGMENT)) break;
        }
        int quantizer = -1;
        vpx_codec_control(&codec, VP8E_GET_LAST_QUANTIZER_64, &quantizer);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(quantizer);
    }
    vpx_img_free(&image);
    vpx_codec_destroy(&codec);
}

// The argument is the encoder's thread limit: 16 is what a session passes
// by default, 1 shows the work alone (libvpx's threads spin while they wait
// for each other, which makes the multi-threaded figures depend on how busy
// the machine is). The CPU column is the whole process's time.
void BothThreadLimits(benchmark::internal::Benchmark* run) {
    run->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(5);
}

BENCHMARK(BM_Encode1080pScreen_RtcVP8Encoder)->Apply(BothThreadLimits);
BENCHMARK(BM_Encode1080pScreen_BareLibvpx)->Apply(BothThreadLimits);

}  // namespace

BENCHMARK_MAIN();
