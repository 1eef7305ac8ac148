// Cost of writing and reading control-stream frames: the most frequent one
// (a mouse move) and the largest (a 4096 x 4096 pointer picture, 64 MiB of
// pixels). peak_heap_MiB is the most heap in use at once during a call, above
// what was in use before the loop: it shows how many copies of the picture
// exist while a frame is written or read. The reads run beside protobuf's own
// delimited parse of the same bytes.

// GCC mistakes the replaced operator new below for malloc at inlined sites.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <google/protobuf/io/coded_stream.h>

#include "bench/second_thread.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"
#include "proto/rtc/session.pb.h"

namespace {
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};
}  // namespace

// Tracks the heap in use so the benchmarks can report its peak.
void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const size_t live = liveBytes += malloc_usable_size(p);
    size_t peak = peakBytes;
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    liveBytes -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using vopa::rtcproto::ControlPeer;

constexpr int kLargestPointerSide = 4096;

// Starts the peak at the heap in use now; returns that baseline.
size_t ResetPeak() {
    peakBytes = liveBytes.load();
    return peakBytes;
}

void ReportPeak(benchmark::State& state, size_t baseline) {
    state.counters["peak_heap_MiB"] = static_cast<double>(peakBytes - baseline) / (1 << 20);
}

ControlPeer MouseMove() {
    ControlPeer message;
    vopa::rtcproto::MouseEvent* mouse = message.mutable_desktop_client()->mutable_input()->mutable_mouse();
    mouse->set_x(100);
    mouse->set_y(50);
    mouse->mutable_position()->set_x(100.75);
    mouse->mutable_position()->set_y(50.25);
    mouse->set_wheel_x(0);
    mouse->set_wheel_y(0);
    mouse->set_device(vopa::rtcproto::MouseEvent::DEVICE_MOUSE);
    return message;
}

ControlPeer LargestPointerPicture() {
    ControlPeer message;
    auto* picture = message.mutable_desktop_server()->mutable_pointer_update()->mutable_pointer_image();
    picture->set_pointer_id("pointer");
    picture->mutable_hotspot()->set_x(0);
    picture->mutable_hotspot()->set_y(0);
    vopa::rtcproto::Image* image = picture->mutable_image();
    image->mutable_size()->set_width(kLargestPointerSide);
    image->mutable_size()->set_height(kLargestPointerSide);
    image->set_format(vopa::rtcproto::Image::FORMAT_RGBA32);
    image->set_data(std::string(size_t{kLargestPointerSide} * kLargestPointerSide * 4, '\x7f'));
    image->set_scale_percent(100);
    return message;
}

void Encode(benchmark::State& state, const ControlPeer& message) {
    const size_t baseline = ResetPeak();
    size_t bytes = 0;
    for (auto _ : state) {
        std::optional<std::string> frame = vopa::proto::EncodeFrame(message);
        bytes += frame->size();
        benchmark::DoNotOptimize(frame);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    ReportPeak(state, baseline);
}

void Parse(benchmark::State& state, const ControlPeer& message) {
    const std::string frame = vopa::proto::EncodeFrame(message).value();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
    const size_t baseline = ResetPeak();
    for (auto _ : state) {
        ControlPeer parsed;
        const vopa::proto::FrameRead read = vopa::proto::ReadFrame(bytes, parsed);
        if (read.status != vopa::proto::FrameStatus::Parsed) state.SkipWithError("frame did not parse");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
    ReportPeak(state, baseline);
}

// What protobuf's util::ParseDelimitedFromCodedStream does, in the lite runtime.
void ParseWithProtobuf(benchmark::State& state, const ControlPeer& message) {
    const std::string frame = vopa::proto::EncodeFrame(message).value();
    const size_t baseline = ResetPeak();
    for (auto _ : state) {
        ControlPeer parsed;
        google::protobuf::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(frame.data()),
                                                     static_cast<int>(frame.size()));
        input.SetTotalBytesLimit(static_cast<int>(frame.size()));
        uint32_t size = 0;
        bool parsedOk = input.ReadVarint32(&size);
        const auto limit = input.PushLimit(static_cast<int>(size));
        parsedOk = parsedOk && parsed.MergeFromCodedStream(&input) && input.ConsumedEntireMessage();
        input.PopLimit(limit);
        if (!parsedOk) state.SkipWithError("frame did not parse");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
    ReportPeak(state, baseline);
}

void BM_EncodeMouseMoveFrame(benchmark::State& state) { Encode(state, MouseMove()); }
void BM_ParseMouseMoveFrame(benchmark::State& state) { Parse(state, MouseMove()); }
void BM_EncodeLargestPointerFrame(benchmark::State& state) { Encode(state, LargestPointerPicture()); }
void BM_ParseLargestPointerFrame(benchmark::State& state) { Parse(state, LargestPointerPicture()); }
void BM_ProtobufDelimitedMouseMove(benchmark::State& state) { ParseWithProtobuf(state, MouseMove()); }
void BM_ProtobufDelimitedLargestPointer(benchmark::State& state) { ParseWithProtobuf(state, LargestPointerPicture()); }

BENCHMARK(BM_EncodeMouseMoveFrame);
BENCHMARK(BM_ParseMouseMoveFrame);
BENCHMARK(BM_EncodeLargestPointerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLargestPointerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtobufDelimitedMouseMove);
BENCHMARK(BM_ProtobufDelimitedLargestPointer)->Unit(benchmark::kMillisecond);

}  // namespace
