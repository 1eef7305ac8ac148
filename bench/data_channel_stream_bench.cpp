// Throughput of the xrtc data-channel stream over 127.0.0.1, written the
// way its users write (until it blocks, then again on its write event), and
// the process's peak memory with the stream's 4 MiB send cap.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <vector>

#include "peer/testing/xrtc_stream_call.h"

namespace {

constexpr size_t kWriteSize = 1 << 20;
constexpr size_t kBytesPerIteration = 16 << 20;

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Writes `total` bytes the way the stream's users write and waits until
// they have arrived.
bool Transfer(vopa::testing::XrtcStreamCall& call, const std::vector<uint8_t>& bytes, size_t total) {
    size_t sent = 0;
    while (sent < total) {
        size_t written = 0;
        const size_t length = std::min(bytes.size(), total - sent);
        call.ClearEvents();
        const rtc::StreamResult result = call.stream().Write(bytes.data(), length, &written, nullptr);
        sent += written;
        if (result == rtc::SR_ERROR) return false;
        if (result == rtc::SR_BLOCK && !call.Serve([&] { return (call.events() & rtc::SE_WRITE) != 0; })) return false;
    }
    const bool arrived = call.remote().WaitForReceived(total);
    call.remote().TakeReceived();
    return arrived;
}

void BM_DataChannelStreamThroughput(benchmark::State& state) {
    vopa::testing::XrtcStreamCall call;
    if (!call.error().empty()) {
        state.SkipWithError(call.error().c_str());
        return;
    }
    const std::vector<uint8_t> bytes(kWriteSize, 0x5a);
    for (auto _ : state) {
        if (!Transfer(call, bytes, kBytesPerIteration)) {
            state.SkipWithError("transfer failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytesPerIteration));
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_DataChannelStreamThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
