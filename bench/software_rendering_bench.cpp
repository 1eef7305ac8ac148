// The software rendering path for I420 frames, each beside the bare libyuv
// (the copy inside libwebrtc) and Qt calls that do the same work in the same
// run:
// - the renderer factory's conversion to a 32-bit frame and its delivery,
//   against libyuv's I420ToARGB into a buffer;
// - that, plus SoftwareRenderer::SetBitmap and a paint into an offscreen
//   QImage through QWidget::render, against I420ToARGB into a QImage and a
//   QPainter::drawImage of the same size.
// Sizes: 1080p and 4K. Frames per second are the items per second.

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

#include "base/logging/log_component.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "base/testing/temp_settings_folders.h"
#include "bench/random_i420.h"
#include "bench/second_thread.h"
#include "contacts/preference_keys.h"
#include "contacts/preferences.h"
#include "media/allocated_memory_backed_frame.h"
#include "session/controller/bitmap_renderer_factory.h"
#include "ui/display/render/software_renderer.h"

namespace {

using vopa::PixelFormat;

vopa::Size SizeOf(const benchmark::State& state) {
    return {static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))};
}

vopa::BitmapBuffer LimitedRangeI420(vopa::Size size) {
    vopa::BitmapBuffer frame = vopa::bench::RandomI420(size, {32, 0});
    // The limited-range BT.601 of libyuv's I420ToARGB.
    vopa::ColorSpaceInfo colorspace = vopa::kDefaultColorSpace;
    colorspace.Range = vopa::color_range::kLimited;
    frame.colorspace = colorspace;
    return frame;
}

// A software-rendering factory delivering on a runner the benchmark serves.
class SoftwareFactory {
public:
    SoftwareFactory() {
        preferences_.SetDword(vopa::preference_keys::kShouldUseSoftwareRenderer, 1);
        factory_.FrameReady.connect([this](const vopa::BitmapBuffer&, const vopa::BitmapBuffer& renderable) {
            delivered_ = renderable;
        });
    }

    const vopa::BitmapBuffer& Convert(const vopa::BitmapBuffer& frame) {
        factory_.OnFrame(frame);
        gui_.RunPending();
        return delivered_;
    }

private:
    vopa::testing::TempSettingsFolders folders_;
    vopa::Preferences preferences_;
    std::shared_ptr<vopa::LogComponent> log_ = vopa::Logger::Create()->GetComponent("rdc");
    vopa::testing::ManualClock clock_;
    vopa::testing::ManualThreadRunner gui_{clock_};
    vopa::BitmapRendererFactory factory_{log_, &gui_, preferences_};
    vopa::BitmapBuffer delivered_;
};

void Report(benchmark::State& state) { state.SetItemsProcessed(state.iterations()); }

void BM_FactorySoftwarePath(benchmark::State& state) {
    const vopa::BitmapBuffer frame = LimitedRangeI420(SizeOf(state));
    SoftwareFactory factory;
    for (auto _ : state) benchmark::DoNotOptimize(factory.Convert(frame).storage().get());
    Report(state);
}

void BM_LibyuvI420ToARGB(benchmark::State& state) {
    const vopa::Size size = SizeOf(state);
    const vopa::BitmapBuffer frame = LimitedRangeI420(size);
    const vopa::I420Buffer& from = *frame.storage()->GetI420();
    const auto screen = vopa::AllocatedMemoryBackedFrame::Create(PixelFormat::k32BitRGBA, size, {});
    const vopa::ARGB8Buffer& to = *screen->GetARGB8();
    for (auto _ : state) {
        libyuv::I420ToARGB(from.DataY(), from.StrideY(), from.DataU(), from.StrideU(), from.DataV(), from.StrideV(),
                           to.Data(), to.Stride(), size.width, size.height);
        benchmark::ClobberMemory();
    }
    Report(state);
}

void BM_SoftwareRendererFrame(benchmark::State& state) {
    const vopa::Size size = SizeOf(state);
    const vopa::BitmapBuffer frame = LimitedRangeI420(size);
    SoftwareFactory factory;
    vopa::SoftwareRenderer renderer(vopa::Logger::Create()->GetComponent("rdc"));
    renderer.resize(size.width, size.height);
    QImage window(size.width, size.height, QImage::Format_RGB32);
    const QRectF source(0, 0, size.width, size.height);
    for (auto _ : state) {
        renderer.SetBitmap(factory.Convert(frame), source);
        renderer.render(&window);
    }
    Report(state);
}

void BM_LibyuvAndQPainter(benchmark::State& state) {
    const vopa::Size size = SizeOf(state);
    const vopa::BitmapBuffer frame = LimitedRangeI420(size);
    const vopa::I420Buffer& from = *frame.storage()->GetI420();
    QImage converted(size.width, size.height, QImage::Format_RGB32);
    QImage window(size.width, size.height, QImage::Format_RGB32);
    for (auto _ : state) {
        libyuv::I420ToARGB(from.DataY(), from.StrideY(), from.DataU(), from.StrideU(), from.DataV(), from.StrideV(),
                           converted.bits(), converted.bytesPerLine(), size.width, size.height);
        QPainter painter(&window);
        painter.drawImage(window.rect(), converted);
    }
    Report(state);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FactorySoftwarePath)->Apply(Sizes);
BENCHMARK(BM_LibyuvI420ToARGB)->Apply(Sizes);
BENCHMARK(BM_SoftwareRendererFrame)->Apply(Sizes);
BENCHMARK(BM_LibyuvAndQPainter)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    // Painting needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
