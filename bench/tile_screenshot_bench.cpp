// A live tile's thumbnail: ContactListViewItemDelegate::DrawScreenshot of an
// I420 frame into 150 x 100 (scaled in I420, then converted once at the small
// size), beside bare libyuv (the copy inside libwebrtc) doing the same work:
// I420Scale to 150 x 100, then I420ToARGB. Sizes: 1080p and 4K.

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include <QImage>

#include <vector>

#include "bench/random_i420.h"
#include "bench/second_thread.h"
#include "ui/shell/contact_list_view_item_delegate.h"

namespace {

constexpr int kWidth = 150;
constexpr int kHeight = 100;

vopa::Size SizeOf(const benchmark::State& state) {
    return {static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))};
}

void BM_DrawScreenshot(benchmark::State& state) {
    const vopa::BitmapBuffer frame = vopa::bench::RandomI420(SizeOf(state));
    for (auto _ : state) {
        const QImage image = vopa::ContactListViewItemDelegate::DrawScreenshot(frame, {kWidth, kHeight});
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LibyuvScaleThenConvert(benchmark::State& state) {
    const vopa::BitmapBuffer frame = vopa::bench::RandomI420(SizeOf(state));
    const vopa::I420Buffer& source = *frame.storage()->GetI420();
    const vopa::Size size = SizeOf(state);
    std::vector<uint8_t> y(kWidth * kHeight), u(kWidth / 2 * kHeight / 2), v(kWidth / 2 * kHeight / 2);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        libyuv::I420Scale(source.DataY(), source.StrideY(), source.DataU(), source.StrideU(), source.DataV(),
                          source.StrideV(), size.width, size.height, y.data(), kWidth, u.data(), kWidth / 2,
                          v.data(), kWidth / 2, kWidth, kHeight, libyuv::kFilterNone);
        libyuv::I420ToARGB(y.data(), kWidth, u.data(), kWidth / 2, v.data(), kWidth / 2, image.bits(),
                           image.bytesPerLine(), kWidth, kHeight);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DrawScreenshot)->Args({1920, 1080})->Args({3840, 2160});
BENCHMARK(BM_LibyuvScaleThenConvert)->Args({1920, 1080})->Args({3840, 2160});

}  // namespace
