// Throughput of the xrtc data-channel stream over 127.0.0.1, written the
// way its users write (until it blocks, then again on its write event), and
// the process's peak memory with the stream's 4 MiB send cap.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <vector>

#include "api/make_ref_counted.h"
#include "base/logging/logger.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "peer/bridge_xrtc_data_channel_to_stream.h"
#include "platform/testing/xrtc_peer.h"

namespace {

using vopa::platform::testing::XrtcChannelEnd;
using vopa::platform::testing::XrtcEvents;
using vopa::platform::testing::XrtcHandle;
using vopa::platform::testing::XrtcPeer;

// Pushes 16 MiB per iteration through a data-channel stream in 1 MiB writes and reports bytes per
// second and peak memory. StreamCall connects two peers once, outside the timed loop. Transfer
// then writes until the stream blocks, and Serve runs the queued tasks on the calling thread until
// OnEvent has set writable_. Check ready() before calling Transfer: a failed connection leaves
// both the stream and the remote end null.
constexpr size_t kWriteSize = 1 << 20;
constexpr size_t kBytesPerIteration = 16 << 20;

double PeakRssMiB() {
    // Linux gives ru_maxrss in KiB, so one division by 1024 yields MiB. It is a high-water mark of
    // the whole process and never falls, so setup counts too.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A stream on one side of a call between two engines; the other side counts.
class StreamCall : public sigslot::has_slots<> {
public:
    StreamCall() {
        XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE);
        XrtcHandle<XRTC_DataChannelOpaque> channel = caller_.CreateDataChannel("rtc");
        if (!vopa::platform::testing::ConnectXrtcPeers(caller_, callee_, events_).empty()) return;
        remote_ = std::make_unique<XrtcChannelEnd>(callee_.WaitForRemoteChannel(), events_);
        stream_ = rtc::make_ref_counted<vopa::Bridge_XRTCDataChannelToStream>(
            vopa::Logger::Instance()->GetComponent("pc2"), &runner_, xrtc::DataChannel(channel.get(), true));
        stream_->SignalEvent.connect(this, &StreamCall::OnEvent);
        ready_ = Serve([&] { return stream_->GetState() == rtc::SS_OPEN; });
    }
    ~StreamCall() override {
        // The stream goes first, while the runner, the events object and the peers still exist.
        stream_ = nullptr;
        remote_.reset();
    }

    bool ready() const { return ready_; }

    // Writes `total` bytes and waits until they have arrived.
    bool Transfer(size_t total) {
        size_t sent = 0;
        while (sent < total) {
            size_t written = 0;
            const size_t length = std::min(kWriteSize, total - sent);
            const rtc::StreamResult result = stream_->Write(bytes_.data(), length, &written, nullptr);
            // A write may be accepted in part, so the next one covers the rest. The payload is one
            // repeated byte, which lets each write start at the front of bytes_.
            sent += written;
            if (result == rtc::SR_ERROR) return false;
            if (result == rtc::SR_BLOCK) {
                // Cleared before serving, so that an event from an earlier block cannot end this
                // wait.
                writable_ = false;
                if (!Serve([&] { return writable_; })) return false;
            }
        }
        const bool arrived = remote_->WaitForReceived(total);
        // Each call waits for its own total, so what has arrived is taken out before the next one.
        remote_->TakeReceived();
        return arrived;
    }

private:
    void OnEvent(rtc::StreamInterface*, int events, int) {
        if (events & rtc::SE_WRITE) writable_ = true;
    }
    bool Serve(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Tasks queued on runner_ run only here; a plain sleep would leave them waiting until
            // the deadline.
            runner_.RunPending();
            std::this_thread::yield();
        }
        return true;
    }

    vopa::testing::ManualClock clock_;
    vopa::testing::ManualThreadRunner runner_{clock_};
    XrtcEvents events_;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> callerFactory_{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> calleeFactory_{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
    // The peers are built from the factories and events_, so those must be declared above them.
    XrtcPeer caller_{callerFactory_.get(), events_};
    XrtcPeer callee_{calleeFactory_.get(), events_};
    std::unique_ptr<XrtcChannelEnd> remote_;
    rtc::scoped_refptr<vopa::Bridge_XRTCDataChannelToStream> stream_;
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(kWriteSize, 0x5a);
    bool writable_ = true;
    bool ready_ = false;
};

void BM_DataChannelStreamThroughput(benchmark::State& state) {
    StreamCall call;
    if (!call.ready()) {
        state.SkipWithError("no call");
        return;
    }
    for (auto _ : state) {
        if (!call.Transfer(kBytesPerIteration)) {
            state.SkipWithError("transfer failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytesPerIteration));
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}
// Wall time also covers waiting for the other side, which the CPU time of this thread would miss.
BENCHMARK(BM_DataChannelStreamThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
