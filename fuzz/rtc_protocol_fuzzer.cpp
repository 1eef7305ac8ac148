// What a host sends on the control stream, from the first byte on, into the
// Corran client over a fake peer, in chunks whose size the first byte sets:
// peer information, authentication answers, errors, displays, audio devices,
// status, pointer images, partners and the rest, each reaching the client's
// handlers. Once the client refuses the stream it stays refused, and what it
// has not read stays within one frame.
#include <event2/buffer.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/logging/logger.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "fuzz/stream_chunks.h"
#include "peer/testing/fake_rtc_peer.h"
#include "platform/testing/wait_for.h"
#include "protocol/corran/rtc_protocol.h"
#include "protocol/testing/recording_rd_callbacks.h"
#include "session/control/rtc_session.h"
#include "transport/testing/fake_transport.h"

using vopa::fuzz::Require;

namespace {

// A transport carried by a peer connection, as the cloud and direct
// chains' are.
class PeerTransport : public vopa::transport::testing::FakeTransport {
public:
    explicit PeerTransport(std::shared_ptr<vopa::RtcPeerInterface> peer)
        : FakeTransport(11, std::make_shared<vopa::transport::testing::TransportJournal>()), peer_(std::move(peer)) {}
    std::shared_ptr<vopa::RtcPeerInterface> GetPeerConnection() override { return peer_; }

private:
    const std::shared_ptr<vopa::RtcPeerInterface> peer_;
};

void RunClient(const uint8_t* data, size_t size, vopa::testing::ManualThreadRunner& runner) {
    const auto log = vopa::Logger::Instance()->GetComponent("rdsess");
    auto peer = std::make_shared<vopa::testing::FakeRtcPeer>();
    peer->runner = &runner;
    peer->peerId = "host-1";
    PeerTransport transport(peer);
    vopa::testing::RecordingRDCallbacks callbacks;
    {
        vopa::RTCProtocol client(log);
        client.SetPumpRunner(&runner);
        client.callbacks = &callbacks;
        Require(client.TransportReady(&transport) == 0, "a transport with a peer is taken");
        evbuffer* input = nullptr;
        evbuffer* output = nullptr;
        transport.GetBuffers(&input, &output);

        const std::string_view stream = vopa::fuzz::AsText(data + 1, size - 1);
        const size_t chunk = vopa::fuzz::ChunkSize(data[0]);
        for (size_t at = 0; at < stream.size(); at += chunk) {
            transport.Receive(std::string(stream.substr(at, chunk)));
            const int result = client.Consume(input, output);
            runner.RunPending();
            transport.TakeSent();
            if (result < 0) break;
            Require(evbuffer_get_length(input) <= vopa::RtcSession::kMaxFrameMessageSize + 16,
                    "unread bytes stay within one frame");
        }
        client.Disconnect(false);
        runner.RunPending();
    }
    runner.RunPending();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    if (size == 0) return 0;
    const size_t components = vopa::Logger::Instance()->ComponentCount();
    vopa::testing::ManualClock clock;
    vopa::testing::ManualThreadRunner runner{clock};
    RunClient(data, size, runner);
    // Statistics parses post their results to the runner, which must outlive
    // them; the client's own log components stay known by their names.
    Require(vopa::platform::testing::WaitFor([&] {
                runner.RunPending();
                return vopa::Logger::Instance()->ComponentCount() <= components + 6;
            }),
            "the client's statistics parses end");
    return 0;
}
