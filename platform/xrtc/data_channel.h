/*
 * Declares the C handle for a data channel and the sending state it shares with posted tasks. The
 * handle turns sends and the close into tasks on the signalling thread, and its observer turns
 * library events into callbacks. Atomics carry the state, the closed flag and the queued byte
 * count between threads, while held messages stay on the signalling thread.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "api/data_channel_interface.h"
#include "api/scoped_refptr.h"
#include "api/task_queue/pending_task_safety_flag.h"
#include "platform/xrtc/engine.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/registration.h"
#include "platform/xrtc/string.h"
#include "platform/xrtc/xrtc.h"
#include "rtc_base/copy_on_write_buffer.h"

namespace vopa::platform::xrtc {

// What queued sends need, shared with them so that they go out even when
// the channel's handle is released right after.
struct DataChannelSending {
    explicit DataChannelSending(rtc::scoped_refptr<webrtc::DataChannelInterface> libraryChannel)
        : channel(std::move(libraryChannel)) {}
    // On the signalling thread.
    void Send(const rtc::CopyOnWriteBuffer& bytes);
    void ReportBufferedAmount();
    // Bytes still waiting in posted tasks plus those the library holds: 100 queued and 40 in the
    // library give 140.
    uint64_t BufferedAmount() const { return queued + channel->buffered_amount(); }

    const rtc::scoped_refptr<webrtc::DataChannelInterface> channel;
    // SendAsync adds on the caller's thread and Send subtracts on the signalling thread, hence
    // atomic.
    std::atomic<uint64_t> queued{0};
    CallbackSlot<uint64_t> onBufferedAmountChange{true};
    CallbackSlot<XRTC_ErrorOpaque*> onSendAsyncError{true};
};

}  // namespace vopa::platform::xrtc

struct XRTC_DataChannelOpaque final : vopa::platform::xrtc::Object {
    XRTC_DataChannelOpaque(std::shared_ptr<vopa::platform::xrtc::Engine> engine,
                           rtc::scoped_refptr<webrtc::DataChannelInterface> channel);

    // The last state seen on the signalling thread, read without a hop there.
    int32_t State() const { return state_.load(); }
    uint64_t BufferedAmount() const { return sending_->BufferedAmount(); }
    XRTC_ErrorOpaque* SendAsync(const rtc::CopyOnWriteBuffer& bytes);
    XRTC_ErrorOpaque* Close();
    void* RegisterOnMessage(void* context, XRTC_DataChannel_OnMessage_Fn function);
    vopa::platform::xrtc::DataChannelSending& sending() { return *sending_; }

    const rtc::scoped_refptr<XRTC_StringOpaque> label;
    vopa::platform::xrtc::CallbackSlot<int32_t> onStateChange{true};

private:
    ~XRTC_DataChannelOpaque() override;

    // Registered with the library by address, so it must be unregistered before the owner goes;
    // the owner's destructor does so.
    class Observer final : public webrtc::DataChannelObserver {
    public:
        explicit Observer(XRTC_DataChannelOpaque& owner) : owner_(owner) {}
        void OnStateChange() override;
        void OnMessage(const webrtc::DataBuffer& buffer) override { owner_.Receive(buffer); }
        void OnBufferedAmountChange(uint64_t) override { owner_.sending_->ReportBufferedAmount(); }

    private:
        XRTC_DataChannelOpaque& owner_;
    };

    // On the signalling thread.
    void Receive(const webrtc::DataBuffer& buffer);
    // Hands out held messages, oldest first, while a callback is registered.
    void DeliverHeldMessages();
    void Deliver(rtc::CopyOnWriteBuffer bytes);

    const std::shared_ptr<vopa::platform::xrtc::Engine> engine_;
    const std::shared_ptr<vopa::platform::xrtc::DataChannelSending> sending_;
    vopa::platform::xrtc::CallbackSlot<XRTC_DataBufferOpaque*> onMessage_{true};
    Observer observer_{*this};
    std::atomic<int32_t> state_{XRTC_DATA_CHANNEL_CONNECTING};
    // Set by Close ahead of the library's own state, so later sends are refused at once.
    std::atomic<bool> closed_{false};
    // Signalling thread only: messages that came before an OnMessage
    // registration, and whether this object still takes tasks.
    std::deque<rtc::CopyOnWriteBuffer> heldMessages_;
    const rtc::scoped_refptr<webrtc::PendingTaskSafetyFlag> alive_ = webrtc::PendingTaskSafetyFlag::CreateDetached();
};
