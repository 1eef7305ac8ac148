// Pixel conversions of a 1080p frame, each beside libyuv's nearest routine
// in the same run: I420 to BGRA (the software renderer), BGRA to I444 by
// each of our kernels and by libyuv, and AB30 to 10-bit I444 against
// libyuv's conversion between the same two formats the other way round
// (libyuv has no RGB to 10-bit YUV).

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include <array>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include "media/allocated_memory_backed_frame.h"
#include "media/bitmap_views.h"
#include "media/convert_pixels.h"
#include "media/plane_layout.h"
#include "media/rgb_to_yuv_kernels.h"
#include "bench/second_thread.h"

namespace {

using vopa::PixelFormat;

// Times whole-frame pixel conversions and reports pixels per second. Each benchmark makes its
// frames before the timed loop, with sources filled by RandomFrame, then repeats a single
// conversion call and ends in Report. The BGRA to I444 benchmarks share BGRAToI444Frames, which
// chooses between one frame pair and a set too large to stay cached, so they differ only in the
// routine they pass to Run.
constexpr vopa::Size k1080p{1920, 1080};
constexpr int64_t kPixels = int64_t{k1080p.width} * k1080p.height;

// The generator has a fixed seed, so every call for one format yields the same bytes and runs stay
// comparable. The format must be one for which OwnFormatPlanes and LayoutOf return a value.
std::shared_ptr<vopa::AllocatedMemoryBackedFrame> RandomFrame(PixelFormat format) {
    auto storage = vopa::AllocatedMemoryBackedFrame::Create(format, k1080p, {32, 0});
    const vopa::Planes planes = *vopa::OwnFormatPlanes(*storage);
    const vopa::FormatLayout layout = *vopa::LayoutOf(format);
    std::mt19937 random(1080);
    for (int plane = 0; plane < layout.planeCount; ++plane) {
        // Samples of 16-bit planes stay inside 10 bits.
        const bool wide = format == PixelFormat::kI44410bit;
        // Counting by stride fills any padding at the row ends as well.
        const int64_t bytes = planes.stride[plane] * layout.planes[plane].Rows(k1080p.height);
        for (int64_t i = 0; i < bytes; ++i) {
            // In a little-endian 16-bit sample the odd byte is the high one. Masking it with 0x03
            // caps the sample at 0x03FF, or 1023, while even bytes keep all eight bits.
            planes.data[plane][i] = static_cast<uint8_t>(random() & (wide && i % 2 ? 0x03 : 0xFF));
        }
    }
    return storage;
}

// Items are pixels: one iteration adds 1920 * 1080 = 2,073,600, which makes rates comparable
// across formats of different byte sizes.
void Report(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * kPixels); }

vopa::ColorSpaceInfo LimitedBT709() {
    vopa::ColorSpaceInfo colorspace;
    colorspace.Matrix = vopa::color_matrix::kBT709;
    colorspace.Range = vopa::color_range::kLimited;
    return colorspace;
}

void BM_I420ToBGRA_ConvertPixels(benchmark::State& state) {
    vopa::BitmapBuffer video(RandomFrame(PixelFormat::kI420));
    // ConvertPixels takes no matrix argument; the colour space travels with the source bitmap.
    // This one matches the BT.709 limited-range constants given to libyuv in the next benchmark.
    video.colorspace = LimitedBT709();
    vopa::BitmapBuffer screen(vopa::AllocatedMemoryBackedFrame::Create(PixelFormat::k32BitBGRA, k1080p, {32, 0}));
    const std::array<vopa::Rect, 1> whole{video.rect};
    for (auto _ : state) vopa::ConvertPixels(screen, video, whole, {0, 0});
    Report(state);
}
BENCHMARK(BM_I420ToBGRA_ConvertPixels);

void BM_I420ToBGRA_LibyuvI420ToARGBMatrix(benchmark::State& state) {
    const auto video = RandomFrame(PixelFormat::kI420);
    const auto screen = vopa::AllocatedMemoryBackedFrame::Create(PixelFormat::k32BitBGRA, k1080p, {32, 0});
    const vopa::I420Buffer& from = *video->GetI420();
    const vopa::ARGB8Buffer& to = *screen->GetARGB8();
    for (auto _ : state) {
        // libyuv names ARGB by the little-endian 32-bit word, so its bytes in memory are B, G, R,
        // A, the same as the BGRA storage.
        libyuv::I420ToARGBMatrix(from.DataY(), from.StrideY(), from.DataU(), from.StrideU(), from.DataV(),
                                 from.StrideV(), to.Data(), to.Stride(), &libyuv::kYuvH709Constants, k1080p.width,
                                 k1080p.height);
    }
    Report(state);
}
BENCHMARK(BM_I420ToBGRA_LibyuvI420ToARGBMatrix);

// Counts the bytes a conversion can touch, including row padding, since that is what fills the
// cache.
int64_t FrameBytes(vopa::AllocatedMemoryBackedFrame& frame, PixelFormat format) {
    const vopa::Planes planes = *vopa::OwnFormatPlanes(frame);
    const vopa::FormatLayout layout = *vopa::LayoutOf(format);
    int64_t bytes = 0;
    for (int plane = 0; plane < layout.planeCount; ++plane) {
        bytes += planes.stride[plane] * layout.planes[plane].Rows(k1080p.height);
    }
    return bytes;
}

// BGRA frames and I444 frames to convert them into: one pair, or as many as
// fill 112 MiB when the benchmark's argument asks for a cold cache.
struct BGRAToI444Frames {
    explicit BGRAToI444Frames(bool cold) {
        constexpr int64_t kColdBytes = int64_t{112} << 20;
        int64_t bytes = 0;
        // The body runs before the test, so a warm run gets exactly one pair. With unpadded rows a
        // pair takes 8,294,400 + 6,220,800 = 14,515,200 bytes; eight pairs stay just below the
        // 117,440,512 limit, so a cold run ends with nine.
        do {
            from.push_back(RandomFrame(PixelFormat::k32BitBGRA));
            to.push_back(vopa::AllocatedMemoryBackedFrame::Create(PixelFormat::kI444, k1080p, {32, 0}));
            bytes += FrameBytes(*from.back(), PixelFormat::k32BitBGRA) + FrameBytes(*to.back(), PixelFormat::kI444);
        } while (cold && bytes < kColdBytes);
    }
    // Runs `convert` on the next pair at every iteration.
    template <typename Convert>
    void Run(benchmark::State& state, Convert convert) {
        std::size_t next = 0;
        for (auto _ : state) {
            convert(*from[next]->GetARGB8(), *to[next]->GetI444());
            // Wraps round, so a pair comes up again only after all the others have been used. With
            // a single pair the index stays 0.
            next = (next + 1) % from.size();
        }
        Report(state);
    }

    std::vector<std::shared_ptr<vopa::AllocatedMemoryBackedFrame>> from;
    std::vector<std::shared_ptr<vopa::AllocatedMemoryBackedFrame>> to;
};

// The kernel is a template argument, so the lambda needs no capture and the call is bound at
// compile time.
template <vopa::RgbToYuvKernel kernel>
void BGRATo444(benchmark::State& state) {
    // The temporary holding the frames lives until the end of the full expression, and so outlasts
    // Run.
    BGRAToI444Frames(state.range(0) != 0).Run(state, [](const vopa::ARGB8Buffer& from, const vopa::I444Buffer& to) {
        kernel(from.Data(), from.Stride(), to.DataY(), to.StrideY(), to.DataU(), to.StrideU(), to.DataV(), to.StrideV(),
               vopa::kRgbToYuvBT709, k1080p.width, k1080p.height);
    });
}

// Calls the kernel directly, with no processor check here, so running it requires AVX2.
void BM_BGRATo444_AVX2(benchmark::State& state) { BGRATo444<vopa::ConvertBGRATo444_AVX2>(state); }
BENCHMARK(BM_BGRATo444_AVX2)->Arg(0)->Arg(1);
void BM_BGRATo444_SSSE3(benchmark::State& state) { BGRATo444<vopa::ConvertBGRATo444_SSSE3>(state); }
BENCHMARK(BM_BGRATo444_SSSE3)->Arg(0)->Arg(1);
void BM_BGRATo444_C(benchmark::State& state) { BGRATo444<vopa::ConvertBGRATo444_C>(state); }
BENCHMARK(BM_BGRATo444_C)->Arg(0)->Arg(1);

void BM_BGRATo444_LibyuvARGBToI444(benchmark::State& state) {
    BGRAToI444Frames(state.range(0) != 0).Run(state, [](const vopa::ARGB8Buffer& from, const vopa::I444Buffer& to) {
        // ARGBToI444 takes no matrix and uses BT.601 coefficients, whereas the kernels above are
        // given BT.709. Compare the speeds, not the output samples.
        libyuv::ARGBToI444(from.Data(), from.Stride(), to.DataY(), to.StrideY(), to.DataU(), to.StrideU(), to.DataV(),
                           to.StrideV(), k1080p.width, k1080p.height);
    });
}
BENCHMARK(BM_BGRATo444_LibyuvARGBToI444)->Arg(0)->Arg(1);

void BM_AB30To44410bit(benchmark::State& state) {
    const auto screen = RandomFrame(PixelFormat::kAB30);
    const auto planes = vopa::AllocatedMemoryBackedFrame::Create(PixelFormat::kI44410bit, k1080p, {32, 0});
    const vopa::AB30Buffer& from = *screen->GetAB30();
    const vopa::I44410bitBuffer& to = *planes->GetI44410bit();
    for (auto _ : state) {
        // Strides are passed on as the buffers report them, in bytes, even though the output
        // samples are 16 bits wide.
        vopa::ConvertAB30To44410bit(from.Data(), from.Stride(), to.DataY(), to.StrideY(), to.DataU(), to.StrideU(),
                                    to.DataV(), to.StrideV(), vopa::kRgbToYuvBT2020, k1080p.width, k1080p.height);
    }
    Report(state);
}
BENCHMARK(BM_AB30To44410bit);

void BM_I44410bitToAR30_LibyuvI410ToAR30Matrix(benchmark::State& state) {
    const auto planes = RandomFrame(PixelFormat::kI44410bit);
    // AR30 and AB30 both pack a pixel into 32 bits and differ in the order of red and blue, so an
    // AB30 storage has the right size for libyuv's output.
    const auto screen = vopa::AllocatedMemoryBackedFrame::Create(PixelFormat::kAB30, k1080p, {32, 0});
    const vopa::I44410bitBuffer& from = *planes->GetI44410bit();
    const vopa::AB30Buffer& to = *screen->GetAB30();
    auto samples = [](uint8_t* plane) { return reinterpret_cast<const uint16_t*>(plane); };
    for (auto _ : state) {
        // libyuv counts the strides of 16-bit planes in samples, so the byte strides are halved:
        // 3840 bytes become 1920. The packed destination keeps its stride in bytes.
        libyuv::I410ToAR30Matrix(samples(from.DataY()), from.StrideY() / 2, samples(from.DataU()), from.StrideU() / 2,
                                 samples(from.DataV()), from.StrideV() / 2, to.Data(), to.Stride(),
                                 &libyuv::kYuvV2020Constants, k1080p.width, k1080p.height);
    }
    Report(state);
}
BENCHMARK(BM_I44410bitToAR30_LibyuvI410ToAR30Matrix);

}  // namespace
