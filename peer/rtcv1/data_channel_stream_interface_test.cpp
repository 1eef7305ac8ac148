/*
 * Runs the stream against a data channel held in memory and checks its reads, writes, events and
 * limits. FakeDataChannel plays the library: ChangeState and Receive call the stream as observer,
 * while sent, refuseSend and closeCalls show or steer what the stream does to the channel. The
 * fixture connects an EventRecorder to SignalEvent, so a test can compare the whole sequence of
 * events with their errors.
 */
#include "peer/rtcv1/data_channel_stream_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "api/make_ref_counted.h"
#include "rtc_base/copy_on_write_buffer.h"

namespace vopa {
namespace {

// A library data channel in memory: records what is sent, refuses the send
// numbered `refuseSend`, and changes state when the test says.
class FakeDataChannel : public webrtc::DataChannelInterface {
public:
    void RegisterObserver(webrtc::DataChannelObserver* observer) override { observer_ = observer; }
    void UnregisterObserver() override { observer_ = nullptr; }
    std::string label() const override { return "rtc"; }
    bool reliable() const override { return true; }
    int id() const override { return 1; }
    DataState state() const override { return state_; }
    uint32_t messages_sent() const override { return static_cast<uint32_t>(sent.size()); }
    uint64_t bytes_sent() const override { return 0; }
    uint32_t messages_received() const override { return 0; }
    uint64_t bytes_received() const override { return 0; }
    uint64_t buffered_amount() const override { return 0; }
    void Close() override { ++closeCalls; }
    bool Send(const webrtc::DataBuffer& buffer) override {
        // Counts calls from 1, refused ones included, so the default of 0 refuses nothing.
        if (++sendCalls == refuseSend) return false;
        EXPECT_TRUE(buffer.binary);
        sent.push_back(buffer.size());
        return true;
    }

    void ChangeState(DataState state) {
        // Stored before the observer is told, because the stream reads the state back from the
        // channel.
        state_ = state;
        observer_->OnStateChange();
    }
    void Receive(const std::string& bytes) {
        observer_->OnMessage(webrtc::DataBuffer(rtc::CopyOnWriteBuffer(bytes.data(), bytes.size()), true));
    }
    webrtc::DataChannelObserver* observer() const { return observer_; }

    std::vector<size_t> sent;
    int sendCalls = 0;
    int refuseSend = 0;
    int closeCalls = 0;

private:
    webrtc::DataChannelObserver* observer_ = nullptr;
    DataState state_ = kConnecting;
};

struct Event {
    int events;
    int error;
    bool operator==(const Event&) const = default;
};

class EventRecorder : public sigslot::has_slots<> {
public:
    void OnEvent(rtc::StreamInterface*, int events, int error) { events_.push_back({events, error}); }
    std::vector<Event> events_;
};

class DataChannelStreamTest : public ::testing::Test {
protected:
    DataChannelStreamTest() {
        stream->SignalEvent.connect(&recorder, &EventRecorder::OnEvent);
    }

    // Gives at most 1024 bytes, and an empty string when the stream has nothing to read.
    std::string ReadAll() {
        std::string out(1024, '\0');
        size_t read = 0;
        if (stream->Read(out.data(), out.size(), &read, nullptr) != rtc::SR_SUCCESS) return {};
        out.resize(read);
        return out;
    }

    // Members are built in this order and destroyed in reverse: the stream needs the channel, and
    // the recorder disconnects while the stream still exists.
    rtc::scoped_refptr<FakeDataChannel> channel = rtc::make_ref_counted<FakeDataChannel>();
    rtc::scoped_refptr<DataChannelStreamInterface> stream = rtc::make_ref_counted<DataChannelStreamInterface>(
        channel, "rtc", Logger::Instance()->GetComponent("test"));
    EventRecorder recorder;
};

TEST_F(DataChannelStreamTest, WritesInMessagesOf64KiB) {
    const std::vector<uint8_t> data(150000, 7);
    size_t written = 1;
    EXPECT_EQ(stream->Write(data.data(), data.size(), &written, nullptr), rtc::SR_SUCCESS);
    EXPECT_EQ(written, 150000u);
    // Two full chunks make 131072 bytes, which leaves 18928 for the last.
    EXPECT_EQ(channel->sent, (std::vector<size_t>{65536, 65536, 18928}));
}

TEST_F(DataChannelStreamTest, RefusedSendBlocksWithTheBytesSentBefore) {
    // The first chunk leaves, the second is refused, and no third is tried.
    channel->refuseSend = 2;
    const std::vector<uint8_t> data(150000, 7);
    size_t written = 0;
    EXPECT_EQ(stream->Write(data.data(), data.size(), &written, nullptr), rtc::SR_BLOCK);
    EXPECT_EQ(written, 65536u);
    EXPECT_EQ(channel->sent, (std::vector<size_t>{65536}));
}

TEST_F(DataChannelStreamTest, EmptyWriteSucceedsAndSendsNothing) {
    // Starts at 1 to show that the call itself sets it to 0.
    size_t written = 1;
    EXPECT_EQ(stream->Write(nullptr, 0, &written, nullptr), rtc::SR_SUCCESS);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(channel->sent.empty());
}

TEST_F(DataChannelStreamTest, MessagesJoinInTheReadBufferAndShortReadsKeepTheRest) {
    char buffer[4];
    size_t read = 0;
    EXPECT_EQ(stream->Read(buffer, sizeof buffer, &read, nullptr), rtc::SR_BLOCK);
    channel->Receive("abc");
    channel->Receive("defgh");
    // One event for each message, though both land in the same buffer.
    EXPECT_EQ(recorder.events_, (std::vector<Event>{{rtc::SE_READ, 0}, {rtc::SE_READ, 0}}));
    ASSERT_EQ(stream->Read(buffer, sizeof buffer, &read, nullptr), rtc::SR_SUCCESS);
    // The four bytes cross the border between the messages: three from the first and one from the
    // second.
    EXPECT_EQ(std::string(buffer, read), "abcd");
    EXPECT_EQ(ReadAll(), "efgh");
}

TEST_F(DataChannelStreamTest, ConsumeBeyondTheBufferEmptiesIt) {
    channel->Receive("abc");
    // Asking for 10 bytes of 3 is cut to what is there.
    stream->ConsumeReadData(10);
    size_t length = 1;
    stream->GetReadData(&length);
    EXPECT_EQ(length, 0u);
}

TEST_F(DataChannelStreamTest, EmptyMessageStillSignalsRead) {
    // The message adds no bytes, so a reader woken by this event can still get SR_BLOCK.
    channel->Receive("");
    EXPECT_EQ(recorder.events_, (std::vector<Event>{{rtc::SE_READ, 0}}));
}

TEST_F(DataChannelStreamTest, HandledMessageIsNotBuffered) {
    std::string taken;
    class Taker : public sigslot::has_slots<> {
    public:
        explicit Taker(std::string& out) : out_(out) {}
        void OnMessage(ConnectStreamInterface*, rtc::Buffer& message, bool& handled) {
            out_.assign(message.data<char>(), message.size());
            handled = true;
        }
        std::string& out_;
    } taker(taken);
    // The listener sets handled, which ends OnMessage before the buffer and the SE_READ event.
    stream->SignalMessageReceived.connect(&taker, &Taker::OnMessage);
    channel->Receive("whole");
    EXPECT_EQ(taken, "whole");
    EXPECT_TRUE(recorder.events_.empty());
    EXPECT_EQ(ReadAll(), "");
}

TEST_F(DataChannelStreamTest, OpensClosesOnceAndCarriesTheCloseError) {
    EXPECT_EQ(stream->GetState(), rtc::SS_OPENING);
    channel->ChangeState(webrtc::DataChannelInterface::kOpen);
    stream->SetCloseError(8);
    // This step already counts as closed and raises the only close event; the kClosed after it
    // changes nothing.
    channel->ChangeState(webrtc::DataChannelInterface::kClosing);
    channel->ChangeState(webrtc::DataChannelInterface::kClosed);
    EXPECT_EQ(recorder.events_, (std::vector<Event>{{rtc::SE_OPEN, 0}, {rtc::SE_CLOSE, 8}}));
    EXPECT_EQ(stream->GetState(), rtc::SS_CLOSED);
}

TEST_F(DataChannelStreamTest, ChannelOpenAtCreationSignalsNothing) {
    channel->ChangeState(webrtc::DataChannelInterface::kOpen);
    // The second stream starts from the channel's present state and needs no state change to be
    // open.
    auto second = rtc::make_ref_counted<DataChannelStreamInterface>(channel, "rtc",
                                                                     Logger::Instance()->GetComponent("test"));
    EXPECT_EQ(second->GetState(), rtc::SS_OPEN);
}

TEST_F(DataChannelStreamTest, BufferedAmountChangeSignalsWriteAndReadWhenBytesWait) {
    // Nothing is buffered yet, so only SE_WRITE comes; once the x has arrived, the same call adds
    // SE_READ.
    channel->observer()->OnBufferedAmountChange(10);
    channel->Receive("x");
    channel->observer()->OnBufferedAmountChange(10);
    EXPECT_EQ(recorder.events_, (std::vector<Event>{{rtc::SE_WRITE, 0},
                                                     {rtc::SE_READ, 0},
                                                     {rtc::SE_READ | rtc::SE_WRITE, 0}}));
}

TEST_F(DataChannelStreamTest, OwnCloseClearsTheErrorAndClosesTheChannel) {
    stream->SetCloseError(8);
    // Resets the error from 8 to 0 before closing the channel, so the event below carries 0.
    stream->Close();
    // The fake's Close only counts, so the test makes the state change itself.
    channel->ChangeState(webrtc::DataChannelInterface::kClosed);
    EXPECT_EQ(channel->closeCalls, 1);
    EXPECT_EQ(recorder.events_, (std::vector<Event>{{rtc::SE_CLOSE, 0}}));
}

TEST_F(DataChannelStreamTest, UnreadBytesBeyondTheLimitCloseTheStream) {
    channel->ChangeState(webrtc::DataChannelInterface::kOpen);
    const std::string mebibyte(1024 * 1024, 'm');
    // 64 messages of 1 MiB fill the buffer to exactly 67108864 bytes, which is still allowed.
    for (size_t i = 0; i < DataChannelStreamInterface::kReadBufferLimit / mebibyte.size(); ++i) {
        channel->Receive(mebibyte);
    }
    EXPECT_EQ(channel->closeCalls, 0);
    EXPECT_EQ(stream->GetState(), rtc::SS_OPEN);
    // One byte more closes the stream. The fake channel still says open, so the closed state is
    // the stream's own doing, and the byte itself is not stored.
    channel->Receive("x");
    EXPECT_EQ(channel->closeCalls, 1);
    EXPECT_EQ(stream->GetState(), rtc::SS_CLOSED);
    EXPECT_EQ(recorder.events_.back(), (Event{rtc::SE_CLOSE, 0}));
    size_t length = 0;
    stream->GetReadData(&length);
    EXPECT_EQ(length, DataChannelStreamInterface::kReadBufferLimit);
}

}  // namespace
}  // namespace vopa
