// What the peer sends on a session's control stream, from the first byte
// on, through the front of the stream the transport writes into (the zstd
// negotiation and its frames included), in chunks whose size the first byte
// sets. Once the session refuses the stream it stays refused, and nothing it
// read is left to grow without bound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/logging/logger.h"
#include "base/streams/byte_output_stream.h"
#include "base/streams/byte_queue_stream.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "fuzz/stream_chunks.h"
#include "peer/testing/fake_rtc_peer.h"
#include "platform/testing/wait_for.h"
#include "session/control/rtc_session.h"

using vopa::fuzz::Require;

namespace {

class DiscardingStream : public vopa::ByteOutputStream {
public:
    bool Write(const void*, uint64_t) override { return true; }
};

// Feeds the input to a session on `runner`, then lets the session go.
void RunSession(const uint8_t* data, size_t size, vopa::testing::ManualClock& clock,
                vopa::testing::ManualThreadRunner& runner) {
    const auto log = vopa::Logger::Instance()->GetComponent("session");
    auto peer = std::make_shared<vopa::testing::FakeRtcPeer>();
    peer->runner = &runner;
    peer->peerId = "host-1";
    auto session = std::make_shared<vopa::RtcSession>(log, &runner, clock.AsClock());
    session->Start(peer);
    DiscardingStream sent;
    session->stream().SetOutputStream(&sent);

    vopa::ByteQueueStream arrived{size};
    vopa::fuzz::FeedInChunks(vopa::fuzz::AsText(data + 1, size - 1), vopa::fuzz::ChunkSize(data[0]), arrived, [&] {
        if (!session->stream().Consume(arrived)) return false;
        // A frame waits whole in the queue only up to the session's limit.
        Require(arrived.Available() <= vopa::RtcSession::kMaxFrameMessageSize + 16,
                "unread bytes stay within one frame");
        return true;
    });
    session->stream().SetOutputStream(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    if (size == 0) return 0;
    const size_t components = vopa::Logger::Instance()->ComponentCount();
    vopa::testing::ManualClock clock;
    vopa::testing::ManualThreadRunner runner{clock};
    RunSession(data, size, clock, runner);
    // The peer's statistics reports are parsed on a thread pool, which posts
    // each result to the runner: the runner must outlive those posts. A parse
    // holds the session's log component until it and its result are gone.
    Require(vopa::platform::testing::WaitFor([&] {
                runner.RunPending();
                return vopa::Logger::Instance()->ComponentCount() == components;
            }),
            "the session's statistics parses end");
    return 0;
}
