// Two peer connections in one process open a data channel over 127.0.0.1
// and move 1 MiB through it: proof that libwebrtc links and works here.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "api/create_peerconnection_factory.h"
#include "api/data_channel_interface.h"
#include "api/jsep.h"
#include "api/peer_connection_interface.h"
#include "api/set_local_description_observer_interface.h"
#include "api/set_remote_description_observer_interface.h"
#include "api/task_queue/default_task_queue_factory.h"
#include "api/units/time_delta.h"
#include "platform/rtc/loopback_network_manager.h"
#include "platform/testing/sdp_candidates.h"
#include "rtc_base/copy_on_write_buffer.h"
#include "rtc_base/event.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

namespace vopa::platform {
namespace {

// Bounds each single wait, not the whole test, which passes through several of them in a row.
constexpr webrtc::TimeDelta kEventLimit = webrtc::TimeDelta::Seconds(30);
constexpr size_t kPayloadSize = 1024 * 1024;
// Must divide kPayloadSize: the send loop takes a full chunk at each offset, so a remainder would
// read past the payload's end. Here 1048576 / 16384 gives exactly 64 chunks.
constexpr size_t kChunkSize = 16 * 1024;

// False on timeout. A default-constructed rtc::Event resets itself, so a successful wait uses the
// signal up and a second wait needs a new one.
bool WaitFor(rtc::Event& event) { return event.Wait(kEventLimit); }

// The outcome of one asynchronous step, waited for with a bound.
class Completion {
public:
    // The error is stored before the event is set, so the waiting thread reads it only after it
    // has been written.
    void Complete(webrtc::RTCError error) {
        error_ = std::move(error);
        done_.Set();
    }
    // Call once per step: it uses up the event and moves the error out. A timeout comes back as an
    // error too, so callers check one result.
    webrtc::RTCError Wait() {
        if (!WaitFor(done_)) {
            return webrtc::RTCError(webrtc::RTCErrorType::INTERNAL_ERROR, "timed out");
        }
        return std::move(error_);
    }

private:
    rtc::Event done_;
    webrtc::RTCError error_;
};

// Created with make_ref_counted, so the connection can hold its own reference and still report
// safely after a wait has timed out.
class LocalDescriptionApplied : public webrtc::SetLocalDescriptionObserverInterface, public Completion {
public:
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override { Complete(std::move(error)); }
};

class RemoteDescriptionApplied : public webrtc::SetRemoteDescriptionObserverInterface, public Completion {
public:
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override { Complete(std::move(error)); }
};

// One side of the call. Candidates travel inside the descriptions, taken
// once gathering has completed, so no trickling is needed.
class TestPeer : public webrtc::PeerConnectionObserver {
public:
    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
    void OnIceCandidate(const webrtc::IceCandidateInterface*) override {}
    // Called on the signalling thread while the test thread waits; the states before completion
    // are ignored.
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState state) override {
        if (state == webrtc::PeerConnectionInterface::kIceGatheringComplete) {
            gathered_.Set();
        }
    }
    // The channel is stored before the event is set, because the test thread reads remoteChannel_
    // only after that event.
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) override {
        remoteChannel_ = std::move(channel);
        channelArrived_.Set();
    }

    // Applies an implicit offer or answer and returns it with its candidates.
    std::string ApplyLocalDescription() {
        auto applied = rtc::make_ref_counted<LocalDescriptionApplied>();
        // Without a description given, the connection makes one that fits its state: an offer when
        // stable, an answer once a remote offer is applied.
        connection->SetLocalDescription(applied);
        if (webrtc::RTCError error = applied->Wait(); !error.ok()) {
            ADD_FAILURE() << "local description: " << error.message();
            return {};
        }
        // Applying the local description is what starts gathering, so this wait has to come
        // second. It uses up gathered_, so a later call would need gathering to complete again.
        if (!WaitFor(gathered_)) {
            ADD_FAILURE() << "candidate gathering did not complete";
            return {};
        }
        std::string sdp;
        // Read only now: the description gains its candidates during gathering, and the other side
        // gets them no other way.
        connection->local_description()->ToString(&sdp);
        return sdp;
    }

    webrtc::RTCError ApplyRemoteDescription(webrtc::SdpType type, const std::string& sdp) {
        webrtc::SdpParseError parseError;
        std::unique_ptr<webrtc::SessionDescriptionInterface> description =
            webrtc::CreateSessionDescription(type, sdp, &parseError);
        // Text that does not parse yields null, so the parser's explanation is returned in place
        // of an observer result.
        if (!description) {
            return webrtc::RTCError(webrtc::RTCErrorType::SYNTAX_ERROR, parseError.description);
        }
        auto applied = rtc::make_ref_counted<RemoteDescriptionApplied>();
        connection->SetRemoteDescription(std::move(description), applied);
        return applied->Wait();
    }

    rtc::scoped_refptr<webrtc::DataChannelInterface> WaitForRemoteChannel() {
        // Null on timeout. The arrival event is used up, so only the first successful call returns
        // the channel.
        return WaitFor(channelArrived_) ? remoteChannel_ : nullptr;
    }

    // Set by Connect and released in TearDown. This object is the connection's observer, so it has
    // to outlive it.
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> connection;

private:
    rtc::Event gathered_;
    rtc::Event channelArrived_;
    rtc::scoped_refptr<webrtc::DataChannelInterface> remoteChannel_;
};

// Watches one channel: tells when it is open and collects what arrives.
class ChannelWatcher : public webrtc::DataChannelObserver {
public:
    // Keeps a plain reference, so the channel must outlive the watcher; the test declares its
    // channel pointers first, and locals are destroyed in reverse order.
    ChannelWatcher(webrtc::DataChannelInterface& channel, size_t expectedBytes)
        : channel_(channel), expectedBytes_(expectedBytes) {
        channel_.RegisterObserver(this);
    }
    // Unregistering comes first, since a later callback would touch events and a mutex that are
    // already gone.
    ~ChannelWatcher() override { channel_.UnregisterObserver(); }

    void OnStateChange() override {
        if (channel_.state() == webrtc::DataChannelInterface::kOpen) {
            opened_.Set();
        }
    }
    void OnMessage(const webrtc::DataBuffer& buffer) override {
        // Messages arrive on a library thread while the test thread may be copying received_.
        std::lock_guard lock(mutex_);
        received_.insert(received_.end(), buffer.data.cdata(), buffer.data.cdata() + buffer.size());
        // With 1048576 bytes expected and chunks of 16384, the 64th message sets the event. Extra
        // bytes are still appended, so the final comparison would show them.
        if (received_.size() >= expectedBytes_) {
            complete_.Set();
        }
    }

    // The state is asked first because the channel may have opened before the observer was
    // registered, and then no state change would follow to set the event.
    bool WaitOpen() { return channel_.state() == webrtc::DataChannelInterface::kOpen || WaitFor(opened_); }
    bool WaitComplete() { return WaitFor(complete_); }
    std::vector<uint8_t> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    webrtc::DataChannelInterface& channel_;
    const size_t expectedBytes_;
    rtc::Event opened_;
    rtc::Event complete_;
    std::mutex mutex_;
    std::vector<uint8_t> received_;
};

// An empty list has to fail by itself, as the loop would otherwise pass without having checked
// anything.
void ExpectLoopbackCandidatesOnly(const std::string& sdp) {
    const std::vector<std::string> addresses = testing::SdpCandidateAddresses(sdp);
    EXPECT_FALSE(addresses.empty()) << sdp;
    for (const std::string& address : addresses) {
        EXPECT_EQ(address, "127.0.0.1") << sdp;
    }
}

std::vector<uint8_t> Payload() {
    // The fixed seed gives the same bytes on each run. The distribution draws int because the
    // standard does not allow it a character-sized type.
    std::mt19937 random(20230105);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> payload(kPayloadSize);
    for (uint8_t& value : payload) {
        value = static_cast<uint8_t>(byte(random));
    }
    return payload;
}

class DataChannelSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        rtc::LogMessage::LogToDebug(rtc::LS_WARNING);
        // The three threads must be running before the factory is built on them.
        ASSERT_TRUE(network_->Start());
        ASSERT_TRUE(worker_->Start());
        ASSERT_TRUE(signaling_->Start());

        webrtc::PeerConnectionFactoryDependencies dependencies;
        // The factory gets these as plain pointers, so the fixture keeps owning the threads. No
        // media engine is supplied, since data channels need none.
        dependencies.network_thread = network_.get();
        dependencies.worker_thread = worker_.get();
        dependencies.signaling_thread = signaling_.get();
        dependencies.task_queue_factory = webrtc::CreateDefaultTaskQueueFactory();
        dependencies.network_manager = std::make_unique<LoopbackNetworkManager>();
        factory_ = webrtc::CreateModularPeerConnectionFactory(std::move(dependencies));
        ASSERT_TRUE(factory_);
        // Loopback adapters are ignored by default.
        webrtc::PeerConnectionFactoryInterface::Options options;
        // Zero masks out no adapter type. It is set before Connect so that the connections are
        // created with it.
        options.network_ignore_mask = 0;
        factory_->SetOptions(options);
    }

    // Connections are closed before the factory goes, and both before the threads they run on. A
    // peer that was never connected is skipped, so this also works after an early failure.
    void TearDown() override {
        for (TestPeer* peer : {&caller_, &callee_}) {
            if (peer->connection) {
                peer->connection->Close();
                peer->connection = nullptr;
            }
        }
        factory_ = nullptr;
    }

    void Connect(TestPeer& peer) {
        // No ICE servers: host candidates only.
        webrtc::PeerConnectionInterface::RTCConfiguration configuration;
        // The peer is passed as a plain observer pointer. A failed ASSERT leaves only this
        // function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        auto connection =
            factory_->CreatePeerConnectionOrError(configuration, webrtc::PeerConnectionDependencies(&peer));
        ASSERT_TRUE(connection.ok()) << connection.error().message();
        peer.connection = connection.MoveValue();
    }

    // Declared before the factory and the peers, so the threads are destroyed after them. Only the
    // network thread needs a socket server, for its socket input and output.
    std::unique_ptr<rtc::Thread> network_ = rtc::Thread::CreateWithSocketServer();
    std::unique_ptr<rtc::Thread> worker_ = rtc::Thread::Create();
    std::unique_ptr<rtc::Thread> signaling_ = rtc::Thread::Create();
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory_;
    TestPeer caller_;
    TestPeer callee_;
};

TEST_F(DataChannelSmokeTest, MovesOneMebibyteIntactOverLoopback) {
    ASSERT_NO_FATAL_FAILURE(Connect(caller_));
    ASSERT_NO_FATAL_FAILURE(Connect(callee_));
    // Created before the offer, so that the offer contains a data section to negotiate. The null
    // configuration means the defaults, reliable and ordered, on which the final byte comparison
    // depends.
    auto created = caller_.connection->CreateDataChannelOrError("smoke", nullptr);
    ASSERT_TRUE(created.ok()) << created.error().message();
    rtc::scoped_refptr<webrtc::DataChannelInterface> sending = created.MoveValue();
    // Watched only for opening, so the expected byte count is irrelevant here.
    ChannelWatcher sender(*sending, /*expectedBytes=*/0);

    const std::string offer = caller_.ApplyLocalDescription();
    ExpectLoopbackCandidatesOnly(offer);
    ASSERT_TRUE(callee_.ApplyRemoteDescription(webrtc::SdpType::kOffer, offer).ok());
    const std::string answer = callee_.ApplyLocalDescription();
    ExpectLoopbackCandidatesOnly(answer);
    ASSERT_TRUE(caller_.ApplyRemoteDescription(webrtc::SdpType::kAnswer, answer).ok());

    rtc::scoped_refptr<webrtc::DataChannelInterface> receiving = callee_.WaitForRemoteChannel();
    ASSERT_TRUE(receiving);
    // Registered before the first chunk is sent, so the watcher sees the whole payload.
    ChannelWatcher receiver(*receiving, kPayloadSize);
    ASSERT_TRUE(sender.WaitOpen());

    const std::vector<uint8_t> payload = Payload();
    // Offsets run 0, 16384, up to 1032192. The total stays below the 16 MiB a libwebrtc channel
    // will queue, so the loop need not wait for the buffer to drain.
    for (size_t offset = 0; offset < payload.size(); offset += kChunkSize) {
        const rtc::CopyOnWriteBuffer chunk(payload.data() + offset, kChunkSize);
        ASSERT_TRUE(sending->Send(webrtc::DataBuffer(chunk, /*binary=*/true))) << "at " << offset;
    }
    // This wait counts bytes only; the comparison after it proves their content and order.
    ASSERT_TRUE(receiver.WaitComplete()) << receiver.received().size() << " bytes arrived";
    EXPECT_EQ(receiver.received(), payload);
}

}  // namespace
}  // namespace vopa::platform
