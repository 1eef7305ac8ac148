// Time from ConnectToPeer to an open "rtc" data channel between two rtcv2
// connections over 127.0.0.1, both on one worker thread as the server runs
// them; their payloads go straight to each other. Set-up (engine, identity,
// TURN discovery of an empty server list) and close are not timed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "base/logging/logger.h"
#include "base/task/thread_runner_std_thread.h"
#include "peer/peer_connection2.h"
#include "peer/testing/der_identity.h"

namespace {

using Reason = vopa::RtcPeerInterface::CloseReason;

// Resolves once its stream reports it is open.
class OpenWatch : public sigslot::has_slots<> {
public:
    std::future<void> Opened() { return opened_.get_future(); }
    void OnEvent(rtc::StreamInterface*, int events, int) {
        if ((events & rtc::SE_OPEN) && !seen_) {
            seen_ = true;
            opened_.set_value();
        }
    }

private:
    std::promise<void> opened_;
    bool seen_ = false;
};

// Two connections that hand their payloads to each other. Made, driven and
// ended on the worker.
class ConnectionPair {
public:
    ConnectionPair(vopa::ThreadRunner& worker, const std::shared_ptr<vopa::LogComponent>& log,
                   const vopa::testing::DerIdentity& identity)
        : caller_(std::make_shared<vopa::PeerConnection2>(log)), callee_(std::make_shared<vopa::PeerConnection2>(log)) {
        Wire(worker, *caller_, callee_, "peer-caller");
        Wire(worker, *callee_, caller_, "peer-callee");
        for (const auto& connection : {caller_, callee_}) {
            connection->Initialize(&worker, identity.certificate, identity.key, {}, "c0nnect1", "", 3, 0, 0,
                                   rtc::ProxyInfo());
        }
    }

    // Starts the call; `watch` hears when the caller's channel opens.
    void Connect(OpenWatch& watch) {
        caller_->ConnectToPeer("peer-callee");
        stream_ = caller_->CreateDataChannelStream("rtc");
        if (stream_) stream_->SignalEvent.connect(&watch, &OpenWatch::OnEvent);
    }

    void End() {
        if (stream_) stream_->SignalEvent.disconnect_all();
        stream_ = nullptr;
        for (const auto& connection : {caller_, callee_}) {
            connection->Close(Reason::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_STREAM_CLOSED);
        }
        caller_.reset();
        callee_.reset();
    }

private:
    // Payloads posted after the pair ended find no connection.
    static void Wire(vopa::ThreadRunner& worker, vopa::PeerConnection2& from,
                     const std::shared_ptr<vopa::PeerConnection2>& to, const std::string& fromId) {
        from.PeerSignal.connect([&worker, to = std::weak_ptr<vopa::PeerConnection2>(to), fromId](
                                    vopa::RtcPeerInterface::PeerSignalType, const std::string&, const std::string& data) {
            worker.RunAsync([to, fromId, data] {
                if (const auto receiver = to.lock()) receiver->ProcessPeerMessage(fromId, data);
            });
        });
    }

    std::shared_ptr<vopa::PeerConnection2> caller_;
    std::shared_ptr<vopa::PeerConnection2> callee_;
    rtc::scoped_refptr<ConnectStreamInterface> stream_;
};

void BM_Pc2ConnectToOpenDataChannel(benchmark::State& state) {
    XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE);
    const auto logger = vopa::Logger::Create();
    logger->SetLevelRules({vopa::Logger::LevelRule(".*", "off")});
    const auto log = logger->GetComponent("pc_server");
    const vopa::testing::DerIdentity identity = vopa::testing::MakeDerIdentity();
    const auto worker = vopa::ThreadRunnerStdThread::Create("pc2 bench");
    for (auto _ : state) {
        std::unique_ptr<ConnectionPair> pair;
        worker->RunSync([&] { pair = std::make_unique<ConnectionPair>(*worker, log, identity); });
        OpenWatch watch;
        std::future<void> opened = watch.Opened();
        const auto start = std::chrono::steady_clock::now();
        worker->RunSync([&] { pair->Connect(watch); });
        const bool open = opened.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        worker->RunSync([&] {
            pair->End();
            pair.reset();
        });
        if (!open) {
            state.SkipWithError("the data channel did not open");
            break;
        }
        state.SetIterationTime(elapsed.count());
    }
}
BENCHMARK(BM_Pc2ConnectToOpenDataChannel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
