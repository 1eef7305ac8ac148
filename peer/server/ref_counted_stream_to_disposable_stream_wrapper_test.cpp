/*
 * Puts the wrapper around an in-memory stream and follows data, events and ownership through it.
 * The test keeps its own reference to the inner stream, so it can still look at it after the
 * wrapper is gone.
 */
#include "peer/server/ref_counted_stream_to_disposable_stream_wrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "peer/testing/fake_connect_stream.h"

namespace {

using vopa::testing::FakeConnectStream;

// Keeps the arguments of each event in parallel vectors; has_slots is what lets it connect to the
// signal.
struct EventRecorder : sigslot::has_slots<> {
    void OnEvent(rtc::StreamInterface* stream, int events, int error) {
        streams.push_back(stream);
        this->events.push_back(events);
        errors.push_back(error);
    }
    std::vector<rtc::StreamInterface*> streams;
    std::vector<int> events;
    std::vector<int> errors;
};

TEST(RefCountedStreamToDisposableStreamWrapperTest, PassesThroughAndDeletingClosesAndReleases) {
    auto stream = FakeConnectStream::Create();
    stream->incoming = "from peer";
    auto wrapper = std::make_unique<RefCountedStreamToDisposableStreamWrapper>(stream);
    EventRecorder recorder;
    wrapper->SignalEvent.connect(&recorder, &EventRecorder::OnEvent);

    // Larger than the 9 bytes of "from peer", so a single read takes them all.
    char buffer[16] = {};
    size_t read = 0;
    EXPECT_EQ(wrapper->Read(buffer, sizeof(buffer), &read, nullptr), rtc::SR_SUCCESS);
    EXPECT_EQ(std::string(buffer, read), "from peer");
    size_t written = 0;
    EXPECT_EQ(wrapper->Write("to peer", 7, &written, nullptr), rtc::SR_SUCCESS);
    EXPECT_EQ(stream->written(), "to peer");
    EXPECT_EQ(wrapper->GetState(), rtc::SS_OPEN);

    stream->SignalEvent(stream.get(), rtc::SE_READ, 0);
    // Listeners must see the wrapper as the sender, not the inner stream, because the wrapper is
    // the only stream they know.
    EXPECT_EQ(recorder.streams, std::vector<rtc::StreamInterface*>{wrapper.get()});
    EXPECT_EQ(recorder.events, std::vector<int>{rtc::SE_READ});

    bool destroyed = false;
    // The fake's destructor writes through this pointer, so the flag has to outlive the stream.
    stream->destroyed = &destroyed;
    wrapper.reset();
    EXPECT_EQ(stream->closeCount, 1);
    stream = nullptr;  // the last reference, so the wrapper let go of its own
    EXPECT_TRUE(destroyed);
}

}  // namespace
