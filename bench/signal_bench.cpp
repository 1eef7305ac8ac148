// Cost of an emission per connected target on the two hottest paths: mouse
// events (a small record by value) and decoded video frames (a frame whose
// copy shares its pixel storage), directly and through lifetime-checked
// same-thread wrappers; and a mouse event through Qt's direct connection,
// the peer.

#include <benchmark/benchmark.h>

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "bench/second_thread.h"

struct MouseEvent {
    int32_t x = 0;
    int32_t y = 0;
    int32_t button = 0;
    int32_t state = 0;
    int32_t direction = 0;
};

// The peer's sender: a Qt signal with the same record by value.
class QtMouseSender : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void mouseEvent(MouseEvent event);
};

namespace {

// Shaped like a decoded frame: descriptive fields plus shared pixel storage.
struct VideoFrame {
    int32_t format = 0;
    std::array<int32_t, 4> rect{};
    double scale = 1.0;
    std::optional<std::array<float, 16>> colourSpace;
    std::shared_ptr<std::vector<uint8_t>> storage;
};

template <typename Arg>
void EmitDirect(benchmark::State& state, const Arg& arg) {
    signals::signal<void(Arg)> sig;
    for (int64_t i = 0; i < state.range(0); ++i) {
        sig.connect([](Arg value) { benchmark::DoNotOptimize(value); });
    }
    for (auto _ : state) sig(arg);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename Arg>
void EmitThroughWrappers(benchmark::State& state, const Arg& arg) {
    signals::signal<void(Arg)> sig;
    vopa::SignalConnections owner("bench", nullptr);
    for (int64_t i = 0; i < state.range(0); ++i) {
        owner.ConnectSameThread(sig, [](Arg value) { benchmark::DoNotOptimize(value); });
    }
    for (auto _ : state) sig(arg);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

VideoFrame MakeFrame() {
    VideoFrame frame;
    frame.rect = {0, 0, 1920, 1080};
    frame.storage = std::make_shared<std::vector<uint8_t>>(1920 * 1080 * 4);
    return frame;
}

void BM_EmitMouseEvent(benchmark::State& state) { EmitDirect(state, MouseEvent{640, 480, 1, 1, 0}); }
void BM_EmitMouseEventLifetimeChecked(benchmark::State& state) {
    EmitThroughWrappers(state, MouseEvent{640, 480, 1, 1, 0});
}
void BM_EmitVideoFrame(benchmark::State& state) { EmitDirect(state, MakeFrame()); }
void BM_EmitVideoFrameLifetimeChecked(benchmark::State& state) { EmitThroughWrappers(state, MakeFrame()); }

void BM_EmitMouseEventQtDirect(benchmark::State& state) {
    QtMouseSender sender;
    for (int64_t i = 0; i < state.range(0); ++i) {
        QObject::connect(&sender, &QtMouseSender::mouseEvent, [](MouseEvent value) { benchmark::DoNotOptimize(value); });
    }
    const MouseEvent event{640, 480, 1, 1, 0};
    for (auto _ : state) Q_EMIT sender.mouseEvent(event);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_EmitMouseEvent)->Arg(1)->Arg(4)->Arg(10)->Arg(16);
BENCHMARK(BM_EmitMouseEventQtDirect)->Arg(1)->Arg(4)->Arg(10)->Arg(16);
BENCHMARK(BM_EmitMouseEventLifetimeChecked)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(BM_EmitVideoFrame)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(BM_EmitVideoFrameLifetimeChecked)->Arg(1)->Arg(4)->Arg(16);

}  // namespace

#include "signal_bench.moc"
