/*
 * Wraps a libwebrtc data channel for C callers. Sends and the close are checked on the calling
 * thread, then posted to the engine's signalling thread, whose task order keeps them in sequence.
 * Posted sends hold the shared sending state rather than the handle, so they can outlive it. In
 * the other direction the observer passes state changes and messages to registered callbacks, and
 * messages wait in a queue until an OnMessage callback exists.
 */
#include "platform/xrtc/data_channel.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/xrtc/data_buffer.h"

namespace vopa::platform::xrtc {
namespace {

// The struct crosses the C interface by its binary layout, so the offsets are pinned; protocol to
// the end spans 84 - 20 = 64 bytes.
static_assert(offsetof(XRTC_DataChannelInit, ordered) == 0);
static_assert(offsetof(XRTC_DataChannelInit, negotiated) == 1);
static_assert(offsetof(XRTC_DataChannelInit, max_retransmit_time_ms) == 4);
static_assert(offsetof(XRTC_DataChannelInit, max_retransmits) == 8);
static_assert(offsetof(XRTC_DataChannelInit, id) == 12);
static_assert(offsetof(XRTC_DataChannelInit, priority) == 16);
static_assert(offsetof(XRTC_DataChannelInit, protocol) == 20);
static_assert(sizeof(XRTC_DataChannelInit) == 84);

}  // namespace

void DataChannelSending::Send(const rtc::CopyOnWriteBuffer& bytes) {
    // Taken off before the library counts the same bytes, so a report made during the send does
    // not count them twice.
    queued -= bytes.size();
    if (!channel->Send(webrtc::DataBuffer(bytes, /*binary=*/true))) {
        // SendAsync reports success once the task is posted, so a refusal here can only be told
        // through the callback.
        auto error = Make<XRTC_ErrorOpaque>("data channel refused the message");
        onSendAsyncError.Invoke(error.get());
    }
    ReportBufferedAmount();
}

void DataChannelSending::ReportBufferedAmount() { onBufferedAmountChange.Invoke(BufferedAmount()); }

}  // namespace vopa::platform::xrtc

using vopa::platform::xrtc::Fail;
using vopa::platform::xrtc::Make;

// label is declared before sending_, so its initializer reads channel before the move empties it.
// Reordering the members would break that.
XRTC_DataChannelOpaque::XRTC_DataChannelOpaque(std::shared_ptr<vopa::platform::xrtc::Engine> engine,
                                               rtc::scoped_refptr<webrtc::DataChannelInterface> channel)
    : label(vopa::platform::xrtc::MakeString(channel->label())),
      engine_(std::move(engine)),
      sending_(std::make_shared<vopa::platform::xrtc::DataChannelSending>(std::move(channel))) {
    // Registering and reading the state in one signalling task leaves no gap in which a change
    // could be missed.
    engine_->OnSignaling([this] {
        sending_->channel->RegisterObserver(&observer_);
        state_ = sending_->channel->state();
    });
}

XRTC_DataChannelOpaque::~XRTC_DataChannelOpaque() {
    // Sends still queued go out, but nobody hears of them any more.
    sending_->onBufferedAmountChange.state()->Clear();
    sending_->onSendAsyncError.state()->Clear();
    engine_->OnSignaling([this] {
        // Cleared on the thread that runs the delivery tasks, so those still pending are skipped
        // instead of touching a destroyed object.
        alive_->SetNotAlive();
        sending_->channel->UnregisterObserver();
    });
}

XRTC_ErrorOpaque* XRTC_DataChannelOpaque::SendAsync(const rtc::CopyOnWriteBuffer& bytes) {
    if (closed_) return Fail("data channel closed");
    if (state_ != XRTC_DATA_CHANNEL_OPEN) return Fail("data channel not open");
    // Added before posting: if the task ran first, its subtraction would wrap the unsigned count
    // below zero.
    sending_->queued += bytes.size();
    // Captures sending_ and not this, so the handle may go first. The copied buffer shares its
    // storage until either side writes.
    engine_->signaling().PostTask([sending = sending_, bytes] { sending->Send(bytes); });
    return nullptr;
}

XRTC_ErrorOpaque* XRTC_DataChannelOpaque::Close() {
    // The exchange lets just one of several concurrent callers post the close. state_ stays as it
    // was until the library reports the change.
    if (closed_.exchange(true)) return Fail("data channel already closed");
    // After the sends queued before it.
    engine_->signaling().PostTask([sending = sending_] { sending->channel->Close(); });
    return nullptr;
}

void* XRTC_DataChannelOpaque::RegisterOnMessage(void* context, XRTC_DataChannel_OnMessage_Fn function) {
    void* registration = onMessage_.Register(context, function);
    // Delivery is posted because heldMessages_ belongs to the signalling thread; the flag drops
    // the task if the channel is destroyed first.
    engine_->signaling().PostTask(webrtc::SafeTask(alive_, [this] { DeliverHeldMessages(); }));
    return registration;
}

void XRTC_DataChannelOpaque::Observer::OnStateChange() {
    // A callback may drop the last reference; a channel whose last release
    // on another thread is already destroying it hears nothing more.
    const auto keepAlive = vopa::platform::xrtc::RetainIfAlive(&owner_);
    if (!keepAlive) return;
    owner_.state_ = owner_.sending_->channel->state();
    owner_.onStateChange.Invoke(owner_.state_);
}

void XRTC_DataChannelOpaque::Receive(const webrtc::DataBuffer& buffer) {
    // A callback may drop the last reference (see OnStateChange).
    const auto keepAlive = vopa::platform::xrtc::RetainIfAlive(this);
    if (!keepAlive) return;
    rtc::CopyOnWriteBuffer bytes(buffer.data.cdata(), buffer.size());
    // Direct delivery needs an empty queue; otherwise this message would overtake older ones still
    // waiting for the posted delivery.
    if (onMessage_.HasRegistration() && heldMessages_.empty()) {
        Deliver(std::move(bytes));
        return;
    }
    heldMessages_.push_back(std::move(bytes));
    DeliverHeldMessages();
}

void XRTC_DataChannelOpaque::DeliverHeldMessages() {
    // Registration is checked again for each message, as a callback may unregister; the rest then
    // stay held.
    while (!heldMessages_.empty() && onMessage_.HasRegistration()) {
        rtc::CopyOnWriteBuffer bytes = std::move(heldMessages_.front());
        heldMessages_.pop_front();
        Deliver(std::move(bytes));
    }
}

void XRTC_DataChannelOpaque::Deliver(rtc::CopyOnWriteBuffer bytes) {
    auto message = Make<XRTC_DataBufferOpaque>(std::move(bytes));
    onMessage_.Invoke(message.get());
}

extern "C" {

void XRTC_DataChannel_DataChannelInit_SetDefaults(XRTC_DataChannelInit* init) {
    if (!init) return;
    std::memset(init, 0, sizeof *init);
    init->ordered = 1;
    // Zero is a meaningful retransmit limit and a valid stream id, so these three need -1 instead
    // of the zero fill.
    init->max_retransmit_time_ms = -1;
    init->max_retransmits = -1;
    init->id = -1;
}

int32_t XRTC_DataChannel_GetState(XRTC_DataChannelOpaque* channel) { return channel ? channel->State() : -1; }

XRTC_StringOpaque* XRTC_DataChannel_GetLabel(XRTC_DataChannelOpaque* channel) {
    return channel ? channel->label.get() : nullptr;
}

uint64_t XRTC_DataChannel_GetBufferedAmount(XRTC_DataChannelOpaque* channel) {
    return channel ? channel->BufferedAmount() : 0;
}

XRTC_ErrorOpaque* XRTC_DataChannel_SendAsync(XRTC_DataChannelOpaque* channel, XRTC_DataBufferOpaque* buffer) {
    if (!channel || !buffer) return Fail("no channel or no message");
    return channel->SendAsync(buffer->bytes);
}

XRTC_ErrorOpaque* XRTC_DataChannel_Close(XRTC_DataChannelOpaque* channel) {
    return channel ? channel->Close() : Fail("no channel");
}

void* XRTC_AddCallback_DataChannel_OnMessage(XRTC_DataChannelOpaque* channel, void* context,
                                             XRTC_DataChannel_OnMessage_Fn function) {
    return channel && function ? channel->RegisterOnMessage(context, function) : nullptr;
}

void* XRTC_AddCallback_DataChannel_OnStateChange(XRTC_DataChannelOpaque* channel, void* context,
                                                 XRTC_DataChannel_OnStateChange_Fn function) {
    return channel && function ? channel->onStateChange.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_DataChannel_OnBufferedAmountChange(XRTC_DataChannelOpaque* channel, void* context,
                                                          XRTC_DataChannel_OnBufferedAmountChange_Fn function) {
    return channel && function ? channel->sending().onBufferedAmountChange.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_DataChannel_OnSendAsyncError(XRTC_DataChannelOpaque* channel, void* context,
                                                    XRTC_DataChannel_OnSendAsyncError_Fn function) {
    return channel && function ? channel->sending().onSendAsyncError.Register(context, function) : nullptr;
}

}
