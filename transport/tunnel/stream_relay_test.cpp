/*
 * Drives the tunnel relay, and StreamRelay by itself, over in-memory streams that the tests open,
 * feed, block, fail or close by hand. The relay reacts inside the call that raised the event, so
 * results are checked right after it. Deleting the streams waits for a posted task, which
 * RunPosted runs. The relay owns the fixture's streams, so the tests keep raw pointers to them and
 * shared flags that tell when those pointers have gone stale.
 */
#include "transport/tunnel/stream_relay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "rtc_base/thread.h"
#include "transport/testing/memory_streams.h"
#include "transport/tunnel/tunnel_relay.h"

namespace vopa {
namespace {

using transport::testing::ScriptedStream;

// i * 7 alone repeats every 256 bytes; i / 251 shifts the sequence, so that lost, doubled or
// swapped blocks show. Byte 0 is 0, while byte 256 is 1792 + 1, cut to eight bits: 1.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

class TunnelRelayTest : public ::testing::Test {
protected:
    TunnelRelayTest() {
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
        auto firstOwned = std::make_unique<ScriptedStream>();
        auto secondOwned = std::make_unique<ScriptedStream>();
        first = firstOwned.get();
        second = secondOwned.get();
        // The flags are taken while the streams surely exist; they can still be read after the
        // relay has deleted them.
        firstGone = first->destroyed();
        secondGone = second->destroyed();
        relay = TunnelRelay::Create(log, std::move(firstOwned), std::move(secondOwned));
        relay->SignalClosed.connect(&listener, &Listener::OnClosed);
    }
    ~TunnelRelayTest() override {
        // A relay that still runs ends with its first stream.
        RunPosted();
        // Asked only after the posted cleanup ran: if the relay had already closed, `first` is
        // deleted by now and must not be touched.
        if (!*firstGone) first->CloseFromPeer(0);
        RunPosted();
    }

    static void RunPosted() { rtc::Thread::Current()->ProcessMessages(0); }
    bool Ended() const { return *firstGone && *secondGone; }

    struct Listener : sigslot::has_slots<sigslot::single_threaded> {
        void OnClosed(TunnelRelay* closed, int error) {
            errors.push_back(error);
            if (replacement) {
                // Moving it out leaves `replacement` null, so one prepared stream serves one close
                // and a second close finds nothing to offer.
                auto stream = std::move(replacement);
                closed->ReplaceSecondStream(std::move(stream));
            }
        }
        std::vector<int> errors;
        std::unique_ptr<ScriptedStream> replacement;
    };

    // Declared first and so destroyed last: RunPosted needs a current thread, also in the
    // fixture's destructor.
    rtc::AutoThread thread;
    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    const std::shared_ptr<LogComponent> log = logger->GetComponent("rtc_socktun");
    ScriptedStream* first = nullptr;
    ScriptedStream* second = nullptr;
    std::shared_ptr<bool> firstGone;
    std::shared_ptr<bool> secondGone;
    TunnelRelay* relay = nullptr;
    Listener listener;
};

TEST_F(TunnelRelayTest, BytesDeliveredBeforeTheOtherSideOpenedAreRelayedAtTheStart) {
    first->Open();
    first->Deliver("early");
    EXPECT_FALSE(relay->started());
    second->Open();
    EXPECT_TRUE(relay->started());
    EXPECT_TRUE(sink->HasText("Both streams open, starting circulate"));
    EXPECT_EQ(second->written(), "early");

    second->Deliver("reply");
    first->Deliver(" and late");
    EXPECT_EQ(first->written(), "reply");
    EXPECT_EQ(second->written(), "early and late");
}

TEST_F(TunnelRelayTest, BlockedDestinationKeepsItsBytesAndReadsStopAtTheBuffer) {
    first->Open();
    second->Open();
    second->AllowWrites(10, false);
    const std::string bytes = Pattern(3 * TunnelRelay::kBufferSize);
    first->Deliver(bytes);
    // Ten bytes went, then a full buffer waits; the rest stays with the source.
    EXPECT_EQ(second->written(), bytes.substr(0, 10));
    // The relay has taken kBufferSize + 10 bytes in all: the ten that were written made room for
    // ten more.
    EXPECT_EQ(first->unread(), bytes.size() - 10 - TunnelRelay::kBufferSize);
    EXPECT_LE(first->largestRead(), TunnelRelay::kBufferSize);

    // Each write event drains what waits, then reads more.
    while (second->written().size() < bytes.size() && !Ended()) second->AllowWrites(50000);
    EXPECT_EQ(second->written(), bytes);
    EXPECT_EQ(first->unread(), 0u);
}

TEST_F(TunnelRelayTest, ASmallDeliveryIsReadOnceAndWrittenOnce) {
    first->Open();
    second->Open();
    // The start of the relay may read too, so the count begins after both streams are open.
    const size_t readsBefore = first->reads();

    // The write counts as progress and gives Flow a second turn; sourceEmpty, set by the
    // three-byte read, keeps that turn from reading again.
    first->Deliver("pdu");

    // The short read took all there was; asking again would only hear that
    // the stream would block.
    EXPECT_EQ(first->reads() - readsBefore, 1u);
    EXPECT_EQ(second->written(), "pdu");
    // sourceEmpty lasts for one Flow call, so a new read event reads the source again.
    first->Deliver(" and more");
    EXPECT_EQ(second->written(), "pdu and more");
}

TEST_F(TunnelRelayTest, EventsRaisedInsideAWriteWaitUntilTheRunningFlowIsDone) {
    first->Open();
    second->Open();
    // A write event raised inside Write finds handling_ set and is only noted in pending_. Handled
    // at once, it would enter DrainBuffer while `count` still covers bytes just written, and send
    // them twice.
    second->SignalWritesFromInside();
    second->AllowWrites(70000, false);
    const std::string bytes = Pattern(3 * TunnelRelay::kBufferSize);
    first->Deliver(bytes);
    while (second->written().size() < bytes.size() && !Ended()) second->AllowWrites(70000);
    // Every byte once, in order.
    EXPECT_TRUE(second->written() == bytes) << second->written().size();
    EXPECT_FALSE(Ended());
}

TEST_F(TunnelRelayTest, SixtyFourMebibytesGoThroughIntactBothWays) {
    first->Open();
    second->Open();
    const std::string bytes = Pattern(64 << 20);
    for (size_t offset = 0; offset < bytes.size(); offset += 1 << 20) {
        first->Deliver(bytes.substr(offset, 1 << 20));
        second->Deliver(bytes.substr(offset, 1 << 20));
    }
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both 64 MiB strings on a mismatch.
    EXPECT_TRUE(second->written() == bytes);
    EXPECT_TRUE(first->written() == bytes);
}

TEST_F(TunnelRelayTest, ReadErrorOnEitherStreamClosesBothWithItsCode) {
    for (const bool onSecond : {false, true}) {
        SCOPED_TRACE(onSecond);
        if (onSecond) {
            RunPosted();
            // The first pass used up the fixture's relay. The members are pointed at the new pair,
            // so the checks below and the fixture's destructor work on live streams or current
            // flags.
            auto firstOwned = std::make_unique<ScriptedStream>(rtc::SS_OPEN);
            auto secondOwned = std::make_unique<ScriptedStream>(rtc::SS_OPEN);
            first = firstOwned.get();
            second = secondOwned.get();
            firstGone = first->destroyed();
            secondGone = second->destroyed();
            relay = TunnelRelay::Create(log, std::move(firstOwned), std::move(secondOwned));
        } else {
            first->Open();
            second->Open();
        }
        ScriptedStream* failing = onSecond ? second : first;
        failing->FailReads(104);
        failing->Deliver("x");
        EXPECT_TRUE(first->closeCalled());
        EXPECT_TRUE(second->closeCalled());
        EXPECT_TRUE(sink->HasText("Flow read failed with: 104"));
        // The relay closed inside the failing stream's own Deliver call, so both streams are
        // closed but must outlive that call; the posted task deletes them.
        EXPECT_FALSE(Ended());
        RunPosted();
        EXPECT_TRUE(Ended());
    }
    // Only a half-open close before the start reaches the listener.
    EXPECT_TRUE(listener.errors.empty());
}

TEST_F(TunnelRelayTest, CloseOfARunningStreamEndsTheRelay) {
    first->Open();
    second->Open();
    // Even a close with error 0 makes Handle return false, so an orderly end of one stream closes
    // the other as well.
    second->CloseFromPeer(0);
    EXPECT_TRUE(first->closeCalled());
    EXPECT_TRUE(sink->HasText("Stream 1 closed: 0"));
    RunPosted();
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(sink->HasText("Cleaning up"));
}

// Only the second stream can be replaced, so the loss of the first leaves nothing to ask the
// listener, and error 7 is not signalled.
TEST_F(TunnelRelayTest, FirstStreamClosingBeforeTheStartDisposesOfBothSilently) {
    second->Open();
    first->CloseFromPeer(7);
    EXPECT_TRUE(second->closeCalled());
    RunPosted();
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(listener.errors.empty());
}

TEST_F(TunnelRelayTest, SecondStreamClosingBeforeTheStartWithoutAReplacementEndsTheRelay) {
    first->Open();
    second->CloseFromPeer(111);
    // The listener is told during CloseFromPeer, its one chance to supply another stream; it has
    // none here, so the first stream is closed too.
    EXPECT_EQ(listener.errors, std::vector<int>{111});
    EXPECT_TRUE(first->closeCalled());
    RunPosted();
    EXPECT_TRUE(Ended());
}

TEST_F(TunnelRelayTest, ReplacedSecondStreamCountsARetryAndStartsWhenItOpens) {
    first->Open();
    first->Deliver("held");
    listener.replacement = std::make_unique<ScriptedStream>();
    // Taken before the close, because OnClosed moves the stream out of the listener.
    ScriptedStream* const replacement = listener.replacement.get();
    second->CloseFromPeer(111);
    EXPECT_EQ(relay->retryCount(), 1u);
    EXPECT_TRUE(sink->HasText("Got close: error=111"));
    EXPECT_TRUE(sink->HasText("Retrying half open stream"));
    RunPosted();
    // The flag belongs to the original second stream, so `second` dangles from here on and the
    // test goes on with `replacement`.
    EXPECT_TRUE(*secondGone);
    EXPECT_FALSE(*firstGone);
    EXPECT_FALSE(first->closeCalled());

    replacement->Open();
    EXPECT_TRUE(relay->started());
    // "held" stayed unsent through the failed attempt, and the new stream gets it when the relay
    // starts.
    EXPECT_EQ(replacement->written(), "held");
}

TEST(StreamRelayTest, WriteErrorClosesBothStreamsAndSignalsItsCode) {
    ScriptedStream first(rtc::SS_OPEN);
    ScriptedStream second(rtc::SS_OPEN);
    // The streams are only borrowed, so they are declared before the relay and destroyed after it.
    // Start is not needed: the constructor hooks both streams, and Deliver's event sets off the
    // flow.
    StreamRelay relay(Logger::Instance()->GetComponent("rtc_socktun"), &first, &second, 16);
    struct Recorder : sigslot::has_slots<sigslot::single_threaded> {
        void OnClosed(StreamRelay*, int error) { errors.push_back(error); }
        std::vector<int> errors;
    } recorder;
    relay.SignalClosed.connect(&recorder, &Recorder::OnClosed);
    second.FailWrites(32);
    // The read of three bytes succeeds, the write to `second` then fails with 32, and the relay
    // closes both streams before it signals that code.
    first.Deliver("abc");
    EXPECT_EQ(recorder.errors, std::vector<int>{32});
    EXPECT_TRUE(first.closeCalled());
    EXPECT_TRUE(second.closeCalled());
    // Unhooked: later events reach nobody.
    first.CloseFromPeer(0);
    EXPECT_EQ(recorder.errors.size(), 1u);
}

}  // namespace
}  // namespace vopa
