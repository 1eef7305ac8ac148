// Time from offer to open data channel, and data-channel throughput in
// 64 KiB messages, through the xrtc engine's C interface and through
// libwebrtc's C++ interface directly, both over 127.0.0.1 only.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/create_peerconnection_factory.h"
#include "api/data_channel_interface.h"
#include "api/jsep.h"
#include "api/peer_connection_interface.h"
#include "api/set_local_description_observer_interface.h"
#include "api/set_remote_description_observer_interface.h"
#include "api/task_queue/default_task_queue_factory.h"
#include "platform/rtc/loopback_network_manager.h"
#include "platform/testing/xrtc_peer.h"
#include "platform/xrtc/xrtc.h"
#include "rtc_base/copy_on_write_buffer.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

namespace {

using vopa::platform::testing::XrtcEvents;
using vopa::platform::testing::XrtcHandle;

// The two benchmark templates at the end take an Engine and a Call type, and XrtcCall and
// WebrtcCall offer them the same Connect, Send and WaitReceived. A call holds both peers in this
// process. Library callbacks store what happened in the peers and counters through one shared
// XrtcEvents, and the benchmark's thread waits on that object until a condition holds. Connect
// must succeed before Send or WaitReceived, because it opens the channel and creates the receiving
// counter. Sending is held back by a limit on queued bytes, and an iteration ends only when the
// receiver has counted them all.
constexpr size_t kMessageSize = 64 * 1024;
// Room for 4 MiB / 64 KiB = 64 queued messages.
constexpr uint64_t kQueueLimit = 4 * 1024 * 1024;
// 256 messages, four times what the queue may hold, so an iteration cannot simply be buffered.
constexpr size_t kBytesPerIteration = 16 * 1024 * 1024;

double Seconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

// ---- Through the C interface ------------------------------------------------

// One engine of ours: its threads and factory.
struct XrtcEngine {
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
};

// Counts what arrives on a channel and keeps its buffered amount.
class XrtcCounter {
public:
    // The callbacks get this object as a bare pointer, so it must stay at its address and outlive
    // the channel's registrations.
    XrtcCounter(XRTC_DataChannelOpaque* channel, XrtcEvents& events) : events_(events) {
        XRTC_AddCallback_DataChannel_OnStateChange(channel, this, [](void* context, int32_t state) {
            auto& self = *static_cast<XrtcCounter*>(context);
            self.events_.Record([&] { self.open_ = state == XRTC_DATA_CHANNEL_OPEN; });
        });
        XRTC_AddCallback_DataChannel_OnMessage(channel, this, [](void* context, XRTC_DataBufferOpaque* message) {
            auto& self = *static_cast<XrtcCounter*>(context);
            const size_t size = XRTC_DataBuffer_GetSize(message);
            self.events_.Record([&] { self.received_ += size; });
        });
        XRTC_AddCallback_DataChannel_OnBufferedAmountChange(channel, this, [](void* context, uint64_t amount) {
            auto& self = *static_cast<XrtcCounter*>(context);
            // The channel's own figure replaces the estimate that CountSent has built up.
            self.events_.Record([&] { self.buffered_ = amount; });
        });
        // The channel may have opened before the callback was registered, and then no event tells
        // of it. Asking after the registration closes that gap, and the "or" keeps an opening that
        // the callback recorded in the meantime.
        const bool open = XRTC_DataChannel_GetState(channel) == XRTC_DATA_CHANNEL_OPEN;
        events_.Access([&] { open_ = open_ || open; });
    }

    bool WaitOpen() {
        return events_.WaitUntil([&] { return open_; });
    }
    bool WaitReceived(uint64_t total) {
        return events_.WaitUntil([&] { return received_ >= total; });
    }
    bool WaitRoom() {
        // With 63 messages queued, 63 * 65,536 + 65,536 is exactly the limit and one more may go;
        // with 64 the sender waits.
        return events_.WaitUntil([&] { return buffered_ + kMessageSize <= kQueueLimit; });
    }
    // The send is asynchronous, so the reported amount can lag behind. Adding the message here
    // keeps a fast loop from overrunning the limit before the next report.
    void CountSent() {
        events_.Access([&] { buffered_ += kMessageSize; });
    }

private:
    XrtcEvents& events_;
    bool open_ = false;
    // Grows for the whole life of the call and is never reset, so waiters pass running totals.
    uint64_t received_ = 0;
    uint64_t buffered_ = 0;
};

// A connected pair with one channel, its two ends counted.
struct XrtcCall {
    XrtcCall(XrtcEngine& callerEngine, XrtcEngine& calleeEngine)
        : caller(callerEngine.factory.get(), events), callee(calleeEngine.factory.get(), events) {
        // The channel has to exist before the offer is made, so that the offer announces data at
        // all.
        sending = caller.CreateDataChannel("bench");
        sender = std::make_unique<XrtcCounter>(sending.get(), events);
    }

    // One message, once the queue has room.
    bool Send() {
        XrtcHandle<XRTC_DataBufferOpaque> message(XRTC_DataBuffer_Create(kMessageSize));
        if (!sender->WaitRoom()) return false;
        // Counted before sending: a report that already includes this message then overwrites the
        // estimate, whereas counting afterwards could add the message a second time.
        sender->CountSent();
        XRTC_ErrorOpaque* error = XRTC_DataChannel_SendAsync(sending.get(), message.get());
        XRTC_Object_Release(error);
        return error == nullptr;
    }
    bool WaitReceived(uint64_t total) { return receiver->WaitReceived(total); }

    // From the offer until both ends are open.
    bool Connect() {
        // An empty result stands for success here.
        if (!vopa::platform::testing::ConnectXrtcPeers(caller, callee, events).empty()) return false;
        receiving = callee.WaitForRemoteChannel();
        if (!receiving) return false;
        receiver = std::make_unique<XrtcCounter>(receiving.get(), events);
        return sender->WaitOpen() && receiver->WaitOpen();
    }

    // Without this body the members would go in reverse order, counters before channel handles,
    // and a late callback could reach a destroyed counter.
    ~XrtcCall() {
        // Channels first: their registrations point at the counters.
        sending = XrtcHandle<XRTC_DataChannelOpaque>();
        receiving = XrtcHandle<XRTC_DataChannelOpaque>();
    }

    // Declared first and so destroyed last: the peers and counters keep references to it.
    XrtcEvents events;
    vopa::platform::testing::XrtcPeer caller;
    vopa::platform::testing::XrtcPeer callee;
    XrtcHandle<XRTC_DataChannelOpaque> sending;
    XrtcHandle<XRTC_DataChannelOpaque> receiving;
    std::unique_ptr<XrtcCounter> sender;
    std::unique_ptr<XrtcCounter> receiver;
};

// ---- Through libwebrtc's C++ interface -------------------------------------

// Threads and a factory that gathers on 127.0.0.1 only.
class WebrtcEngine {
public:
    // The dependencies hold only bare pointers to the three threads, so the engine keeps owning
    // them. They are started first because the factory runs work on them as soon as it is created.
    WebrtcEngine() {
        network_->Start();
        worker_->Start();
        signaling_->Start();
        webrtc::PeerConnectionFactoryDependencies dependencies;
        dependencies.network_thread = network_.get();
        dependencies.worker_thread = worker_.get();
        dependencies.signaling_thread = signaling_.get();
        dependencies.task_queue_factory = webrtc::CreateDefaultTaskQueueFactory();
        dependencies.network_manager = std::make_unique<vopa::platform::LoopbackNetworkManager>();
        factory_ = webrtc::CreateModularPeerConnectionFactory(std::move(dependencies));
        webrtc::PeerConnectionFactoryInterface::Options options;
        options.network_ignore_mask = 0;
        factory_->SetOptions(options);
    }
    // The factory is released while the threads it uses are still running.
    ~WebrtcEngine() { factory_ = nullptr; }
    webrtc::PeerConnectionFactoryInterface& factory() { return *factory_; }

private:
    std::unique_ptr<rtc::Thread> network_ = rtc::Thread::CreateWithSocketServer();
    std::unique_ptr<rtc::Thread> worker_ = rtc::Thread::Create();
    std::unique_ptr<rtc::Thread> signaling_ = rtc::Thread::Create();
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory_;
};

// The result of one asynchronous description call. An observer fills it in inside Record and sets
// done for success and failure alike, so a waiter tests done first and then looks at the rest.
struct Outcome {
    bool done = false;
    webrtc::RTCError error;
    std::unique_ptr<webrtc::SessionDescriptionInterface> description;
};

class Created : public webrtc::CreateSessionDescriptionObserver {
public:
    Created(XrtcEvents& events, Outcome& outcome) : events_(events), outcome_(outcome) {}
    // libwebrtc hands over ownership of the raw pointer, which the unique_ptr takes here.
    void OnSuccess(webrtc::SessionDescriptionInterface* description) override {
        events_.Record([&] {
            outcome_.description.reset(description);
            outcome_.done = true;
        });
    }
    // The description stays null, and that is how Create's caller learns of the failure.
    void OnFailure(webrtc::RTCError error) override {
        events_.Record([&] {
            outcome_.error = std::move(error);
            outcome_.done = true;
        });
    }

private:
    XrtcEvents& events_;
    Outcome& outcome_;
};

// Success comes through here too, as an error object whose ok() is true.
void Finish(XrtcEvents& events, Outcome& outcome, webrtc::RTCError error) {
    events.Record([&] {
        outcome.error = std::move(error);
        outcome.done = true;
    });
}

class LocalApplied : public webrtc::SetLocalDescriptionObserverInterface {
public:
    LocalApplied(XrtcEvents& events, Outcome& outcome) : events_(events), outcome_(outcome) {}
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override { Finish(events_, outcome_, std::move(error)); }

private:
    XrtcEvents& events_;
    Outcome& outcome_;
};

class RemoteApplied : public webrtc::SetRemoteDescriptionObserverInterface {
public:
    RemoteApplied(XrtcEvents& events, Outcome& outcome) : events_(events), outcome_(outcome) {}
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override { Finish(events_, outcome_, std::move(error)); }

private:
    XrtcEvents& events_;
    Outcome& outcome_;
};

// Counts what arrives on a channel and tells when it opens or drains.
class WebrtcCounter : public webrtc::DataChannelObserver {
public:
    WebrtcCounter(webrtc::DataChannelInterface& channel, XrtcEvents& events) : channel_(channel), events_(events) {
        channel_.RegisterObserver(this);
    }
    // Calls into the channel, so the counter has to be destroyed while the channel still exists.
    ~WebrtcCounter() override { channel_.UnregisterObserver(); }

    void OnStateChange() override {
        const bool open = channel_.state() == webrtc::DataChannelInterface::kOpen;
        events_.Record([&] { open_ = open; });
    }
    void OnMessage(const webrtc::DataBuffer& buffer) override {
        events_.Record([&] { received_ += buffer.size(); });
    }
    // Stores nothing: the empty change only wakes WebrtcCall::Send, which then reads the buffered
    // amount from the channel itself.
    void OnBufferedAmountChange(uint64_t) override {
        events_.Record([] {});
    }

    // A channel that was open before the observer was registered sends no further event, hence the
    // direct question first. If it opens just after that, OnStateChange has set open_ and the wait
    // ends at once.
    bool WaitOpen() {
        const bool open = channel_.state() == webrtc::DataChannelInterface::kOpen;
        return open || events_.WaitUntil([&] { return open_; });
    }
    bool WaitReceived(uint64_t total) {
        return events_.WaitUntil([&] { return received_ >= total; });
    }

private:
    webrtc::DataChannelInterface& channel_;
    XrtcEvents& events_;
    bool open_ = false;
    uint64_t received_ = 0;
};

class WebrtcPeer : public webrtc::PeerConnectionObserver {
public:
    WebrtcPeer(WebrtcEngine& engine, XrtcEvents& events) : events_(events) {
        webrtc::PeerConnectionInterface::RTCConfiguration configuration;
        auto created =
            engine.factory().CreatePeerConnectionOrError(configuration, webrtc::PeerConnectionDependencies(this));
        if (created.ok()) connection = created.MoveValue();
    }
    // Closing ends the callbacks into this observer before the members they write to are
    // destroyed.
    ~WebrtcPeer() override {
        if (connection) connection->Close();
    }

    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState) override {}
    // The candidate belongs to the library and is valid only during the callback, so it is kept as
    // text with its mid and index until AddCandidatesTo collects it.
    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override {
        std::string line;
        candidate->ToString(&line);
        events_.Record([&] { candidates_.push_back({candidate->sdp_mid(), candidate->sdp_mline_index(), line}); });
    }
    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override {
        events_.Record([&] { connected_ = state == webrtc::PeerConnectionInterface::PeerConnectionState::kConnected; });
    }
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) override {
        events_.Record([&] { remoteChannel_ = std::move(channel); });
    }

    // Turns the asynchronous call into a blocking one: the observer fills the local outcome while
    // this thread waits. Returns null when the creation failed or the wait gave up.
    std::unique_ptr<webrtc::SessionDescriptionInterface> Create(bool offer) {
        Outcome outcome;
        auto observer = rtc::make_ref_counted<Created>(events_, outcome);
        if (offer) {
            connection->CreateOffer(observer.get(), {});
        } else {
            connection->CreateAnswer(observer.get(), {});
        }
        return events_.WaitUntil([&] { return outcome.done; }) ? std::move(outcome.description) : nullptr;
    }
    bool SetLocal(std::unique_ptr<webrtc::SessionDescriptionInterface> description) {
        Outcome outcome;
        connection->SetLocalDescription(std::move(description), rtc::make_ref_counted<LocalApplied>(events_, outcome));
        return events_.WaitUntil([&] { return outcome.done; }) && outcome.error.ok();
    }
    bool SetRemote(std::unique_ptr<webrtc::SessionDescriptionInterface> description) {
        Outcome outcome;
        connection->SetRemoteDescription(std::move(description), rtc::make_ref_counted<RemoteApplied>(events_, outcome));
        return events_.WaitUntil([&] { return outcome.done; }) && outcome.error.ok();
    }
    // Takes the list under the lock and adds the candidates outside it, so callbacks are not held
    // up meanwhile. The swap empties the list, so each candidate is passed on once. The other peer
    // needs its remote description by then, which is why Connect calls this last.
    void AddCandidatesTo(WebrtcPeer& other) {
        std::vector<Candidate> taken;
        events_.Access([&] { taken.swap(candidates_); });
        for (const Candidate& candidate : taken) {
            std::unique_ptr<webrtc::IceCandidateInterface> parsed(
                webrtc::CreateIceCandidate(candidate.mid, candidate.index, candidate.line, nullptr));
            other.connection->AddIceCandidate(parsed.get());
        }
    }
    bool connected() {
        bool value = false;
        events_.Access([&] { value = connected_; });
        return value;
    }
    rtc::scoped_refptr<webrtc::DataChannelInterface> WaitForRemoteChannel() {
        rtc::scoped_refptr<webrtc::DataChannelInterface> channel;
        if (events_.WaitUntil([&] { return remoteChannel_ != nullptr; })) {
            events_.Access([&] { channel = remoteChannel_; });
        }
        return channel;
    }

    rtc::scoped_refptr<webrtc::PeerConnectionInterface> connection;

private:
    struct Candidate {
        std::string mid;
        int index;
        std::string line;
    };
    XrtcEvents& events_;
    std::vector<Candidate> candidates_;
    bool connected_ = false;
    rtc::scoped_refptr<webrtc::DataChannelInterface> remoteChannel_;
};

// The same call as XrtcCall, on libwebrtc directly.
struct WebrtcCall {
    WebrtcCall(WebrtcEngine& callerEngine, WebrtcEngine& calleeEngine)
        : caller(callerEngine, events), callee(calleeEngine, events) {
        // The null configuration means libwebrtc's defaults, a reliable and ordered channel, so
        // throughput includes acknowledgements and any retransmission.
        auto created = caller.connection->CreateDataChannelOrError("bench", nullptr);
        if (created.ok()) sending = created.MoveValue();
        if (sending) sender = std::make_unique<WebrtcCounter>(*sending, events);
    }
    // The reverse of XrtcCall's order: these counters unregister from their channels when
    // destroyed, so the channels must still be there.
    ~WebrtcCall() {
        sender.reset();
        receiver.reset();
    }

    // Runs the signalling by hand: offer to the callee, answer back, then candidates both ways
    // until both sides are connected. Each step waits for the one before, as an answer can only be
    // created once the offer is applied.
    bool Connect() {
        if (!sending) return false;
        auto offer = caller.Create(true);
        if (!offer) return false;
        std::string offerText;
        // SetLocal consumes the offer, so its text is taken first; the callee parses a description
        // of its own from it.
        offer->ToString(&offerText);
        if (!caller.SetLocal(std::move(offer)) ||
            !callee.SetRemote(webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, offerText))) {
            return false;
        }
        auto answer = callee.Create(false);
        if (!answer) return false;
        std::string answerText;
        answer->ToString(&answerText);
        if (!callee.SetLocal(std::move(answer)) ||
            !caller.SetRemote(webrtc::CreateSessionDescription(webrtc::SdpType::kAnswer, answerText))) {
            return false;
        }
        for (;;) {
            // The change count is read before the state is looked at. A candidate or connection
            // that arrives during the checks then makes the wait return at once instead of being
            // missed.
            const uint64_t seen = events.changes();
            caller.AddCandidatesTo(callee);
            callee.AddCandidatesTo(caller);
            if (caller.connected() && callee.connected()) break;
            if (!events.WaitForChangeAfter(seen)) return false;
        }
        receiving = callee.WaitForRemoteChannel();
        if (!receiving) return false;
        receiver = std::make_unique<WebrtcCounter>(*receiving, events);
        return sender->WaitOpen() && receiver->WaitOpen();
    }

    // One message, once the queue has room.
    bool Send() {
        const rtc::CopyOnWriteBuffer message(kMessageSize);
        // The same precaution as in Connect: seen is taken before the amount is read, both here
        // and after each wake-up. A drain in between therefore cannot leave this loop waiting for
        // an event that has already happened.
        uint64_t seen = events.changes();
        while (sending->buffered_amount() + kMessageSize > kQueueLimit) {
            if (!events.WaitForChangeAfter(seen)) return false;
            seen = events.changes();
        }
        return sending->Send(webrtc::DataBuffer(message, /*binary=*/true));
    }
    bool WaitReceived(uint64_t total) { return receiver->WaitReceived(total); }

    XrtcEvents events;
    WebrtcPeer caller;
    WebrtcPeer callee;
    rtc::scoped_refptr<webrtc::DataChannelInterface> sending;
    rtc::scoped_refptr<webrtc::DataChannelInterface> receiving;
    std::unique_ptr<WebrtcCounter> sender;
    std::unique_ptr<WebrtcCounter> receiver;
};

// ---- The measurements, the same for both -----------------------------------

template <typename Engine, typename Call>
void OfferToOpenChannel(benchmark::State& state) {
    // The engines are shared by all iterations, so starting threads and factories is not measured.
    Engine callerEngine;
    Engine calleeEngine;
    for (auto _ : state) {
        // Creating the peers and the channel comes before the clock starts, and tearing them down
        // comes after it is read; only Connect counts.
        Call call(callerEngine, calleeEngine);
        const auto start = std::chrono::steady_clock::now();
        if (!call.Connect()) {
            state.SkipWithError("not connected");
            return;
        }
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
    }
}

template <typename Engine, typename Call>
void Throughput(benchmark::State& state) {
    Engine callerEngine;
    Engine calleeEngine;
    // One connection serves all iterations, so its setup stays out of the figures.
    Call call(callerEngine, calleeEngine);
    if (!call.Connect()) {
        state.SkipWithError("not connected");
        return;
    }
    uint64_t sent = 0;
    for (auto _ : state) {
        for (size_t offset = 0; offset < kBytesPerIteration; offset += kMessageSize) {
            if (!call.Send()) {
                state.SkipWithError("message not sent");
                return;
            }
        }
        sent += kBytesPerIteration;
        // Send only queues, so without this wait up to 4 MiB could still be under way when the
        // iteration ends. The total is cumulative: the third iteration waits for 3 * 16,777,216 =
        // 50,331,648 bytes.
        if (!call.WaitReceived(sent)) {
            state.SkipWithError("data did not arrive");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(sent));
}

BENCHMARK(OfferToOpenChannel<XrtcEngine, XrtcCall>)
    ->Name("XrtcOfferToOpenChannel")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(OfferToOpenChannel<WebrtcEngine, WebrtcCall>)
    ->Name("WebrtcOfferToOpenChannel")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
// Wall-clock time is used because the transfer runs on the libraries' threads, whose CPU time the
// benchmark's thread does not show.
BENCHMARK(Throughput<XrtcEngine, XrtcCall>)
    ->Name("XrtcThroughput64KiB")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK(Throughput<WebrtcEngine, WebrtcCall>)
    ->Name("WebrtcThroughput64KiB")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // libstdc++ counts shared_ptr references without atomics until a second
    // thread exists; the client always has many.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    // This thread does no work; it sleeps on the condition so that it exists for as long as the
    // benchmarks run.
    std::thread second([&] {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished; });
    });
    // Both libraries' debug logs are silenced so that writing them does not add to the measured
    // times.
    rtc::LogMessage::LogToDebug(rtc::LS_NONE);
    XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    {
        // Set under the mutex, so the change cannot fall between the sleeper's check and its wait,
        // where the notification would be lost.
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_all();
    // The thread refers to the locals above and must end before they do.
    second.join();
    return 0;
}
