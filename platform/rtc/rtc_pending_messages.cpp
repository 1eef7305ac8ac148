#include "platform/rtc/rtc_pending_messages.h"

#include <utility>
#include <vector>

#include "platform/rtc/rtc_message_handler.h"

namespace vopa::platform {

// Delivers one entry when run; drops it when destroyed without running.
class RtcPendingMessages::Ticket {
public:
    Ticket(std::shared_ptr<RtcPendingMessages> owner, uint64_t serial)
        : owner_(std::move(owner)), serial_(serial) {}
    Ticket(Ticket&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), serial_(other.serial_) {}
    Ticket& operator=(Ticket&&) = delete;
    ~Ticket() {
        if (owner_) {
            owner_->Drop(serial_);
        }
    }

    void operator()() && { std::exchange(owner_, nullptr)->Deliver(serial_); }

private:
    std::shared_ptr<RtcPendingMessages> owner_;
    uint64_t serial_;
};

RtcPendingMessages::RtcPendingMessages(RtcMessageHandler& handler) : handler_(handler) {}

absl::AnyInvocable<void() &&> RtcPendingMessages::Add(const rtc::Thread& thread, uint32_t messageId,
                                                      std::unique_ptr<RtcMessageData> data) {
    uint64_t serial = 0;
    {
        std::lock_guard lock(mutex_);
        serial = nextSerial_++;
        entries_.emplace(serial, Entry{&thread, messageId, std::move(data)});
    }
    return Ticket(shared_from_this(), serial);
}

void RtcPendingMessages::Clear(const rtc::Thread* thread, uint32_t messageId) {
    // Declared before the lock so the data is destroyed after unlocking: a
    // destructor may post again.
    std::vector<std::unique_ptr<RtcMessageData>> cleared;
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        const Entry& entry = it->second;
        const bool threadMatches = thread == nullptr || entry.thread == thread;
        const bool idMatches = messageId == MQID_ANY || entry.messageId == messageId;
        if (threadMatches && idMatches) {
            cleared.push_back(std::move(it->second.data));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<RtcMessage> RtcPendingMessages::Take(uint64_t serial) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(serial);
    if (it == entries_.end()) {
        return std::nullopt;
    }
    RtcMessage message{&handler_, it->second.messageId, std::move(it->second.data)};
    entries_.erase(it);
    return message;
}

void RtcPendingMessages::Deliver(uint64_t serial) {
    // The handler is only touched while its entry exists: a handler's
    // destructor clears every entry first.
    if (std::optional<RtcMessage> message = Take(serial)) {
        handler_.OnMessage(*message);
    }
}

void RtcPendingMessages::Drop(uint64_t serial) {
    // The data goes with the returned message, after the lock is released.
    Take(serial);
}

}  // namespace vopa::platform
