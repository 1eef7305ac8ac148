#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "absl/functional/any_invocable.h"
#include "platform/rtc/rtc_message.h"

namespace rtc {
class Thread;
}

namespace vopa::platform {

// The messages posted to one handler that have not been delivered yet.
// The task posted to the rtc::Thread carries only a ticket for its entry here;
// a task whose entry is gone does nothing. Clearing an entry therefore cancels
// its message and destroys its data at once, on the clearing thread.
class RtcPendingMessages : public std::enable_shared_from_this<RtcPendingMessages> {
public:
    explicit RtcPendingMessages(RtcMessageHandler& handler);
    RtcPendingMessages(const RtcPendingMessages&) = delete;
    RtcPendingMessages& operator=(const RtcPendingMessages&) = delete;

    // Records a message bound for `thread` and returns the task that delivers
    // it there. Destroying the task unrun (a thread that quits drops its
    // tasks) forgets the message and destroys its data.
    absl::AnyInvocable<void() &&> Add(const rtc::Thread& thread, uint32_t messageId,
                                      std::unique_ptr<RtcMessageData> data);

    // Forgets the messages bound for `thread` (every thread when null) with
    // `messageId`, or with any id for MQID_ANY.
    void Clear(const rtc::Thread* thread, uint32_t messageId);

private:
    class Ticket;

    struct Entry {
        const rtc::Thread* thread;
        uint32_t messageId;
        std::unique_ptr<RtcMessageData> data;
    };

    std::optional<RtcMessage> Take(uint64_t serial);
    void Deliver(uint64_t serial);
    void Drop(uint64_t serial);

    RtcMessageHandler& handler_;
    std::mutex mutex_;
    std::map<uint64_t, Entry> entries_;
    uint64_t nextSerial_ = 0;
};

}  // namespace vopa::platform
