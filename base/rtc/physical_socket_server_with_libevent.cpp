#include "base/rtc/physical_socket_server_with_libevent.h"

#include <event2/event.h>
#include <sys/epoll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "base/rtc/rtc_libevent_dispatcher.h"

namespace vopa {
namespace {

constexpr webrtc::TimeDelta kLongestWait = webrtc::TimeDelta::Seconds(2);

int RecordEvent(const event_base*, const event* ev, void* snapshot) {
    static_cast<std::vector<const event*>*>(snapshot)->push_back(ev);
    return 0;
}

std::vector<const event*> TakeSnapshot(event_base* base) {
    std::vector<const event*> snapshot;
    snapshot.reserve(event_base_get_num_events(base, EVENT_BASE_COUNT_ADDED | EVENT_BASE_COUNT_ACTIVE));
    event_base_foreach_event(base, &RecordEvent, &snapshot);
    return snapshot;
}

// Whole milliseconds until `ev` times out; none when it has no timeout.
std::optional<int64_t> MillisecondsToTimeout(event_base* base, const event& ev) {
    timeval expiry{};
    if (!event_pending(&ev, EV_TIMEOUT, &expiry)) return std::nullopt;
    timeval now{};
    event_base_gettimeofday_cached(base, &now);
    if (!evutil_timercmp(&expiry, &now, >)) return 0;
    timeval left{};
    evutil_timersub(&expiry, &now, &left);
    return int64_t{left.tv_sec} * 1000 + left.tv_usec / 1000;
}

// The epoll events that stand for a libevent event's socket interest; 0 for
// timers and signals.
uint32_t SocketInterest(const event& ev) {
    if (event_get_fd(&ev) == -1) return 0;
    const short interest = event_get_events(&ev);
    if (interest & EV_SIGNAL) return 0;
    uint32_t events = 0;
    if (interest & EV_READ) events |= EPOLLIN;
    if (interest & EV_WRITE) events |= EPOLLOUT;
    if (interest & EV_CLOSED) events |= EPOLLRDHUP;
    return events;
}

}  // namespace

PhysicalSocketServerWithLibevent::PhysicalSocketServerWithLibevent() : base_(event_base_new(), &event_base_free) {
    if (watched_.descriptor() == -1) return;
    dispatcher_ = std::make_unique<RtcLibeventDispatcher>(watched_.descriptor(), *this);
    Add(dispatcher_.get());
}

PhysicalSocketServerWithLibevent::~PhysicalSocketServerWithLibevent() {
    // The socket server must hold no dispatcher of ours when it goes.
    if (dispatcher_) Remove(dispatcher_.get());
}

bool PhysicalSocketServerWithLibevent::Wait(webrtc::TimeDelta maxWait, bool processIo) {
    if (waiting_) return WaitForWakeUp(maxWait);
    waiting_ = true;
    // The earlier of the loop's own next message and the next libevent timer.
    const webrtc::TimeDelta wait = std::min(maxWait, RunLibeventOnce());
    const bool result = rtc::PhysicalSocketServer::Wait(wait, processIo);
    waiting_ = false;
    return result;
}

void PhysicalSocketServerWithLibevent::WakeUp() {
    {
        std::lock_guard lock(wakeUpMutex_);
        wakeUpPending_ = true;
    }
    wokenUp_.notify_one();
    rtc::PhysicalSocketServer::WakeUp();
}

bool PhysicalSocketServerWithLibevent::WaitForWakeUp(webrtc::TimeDelta maxWait) {
    std::unique_lock lock(wakeUpMutex_);
    const auto woken = [this] { return wakeUpPending_; };
    if (maxWait.IsPlusInfinity()) {
        wokenUp_.wait(lock, woken);
    } else {
        wokenUp_.wait_for(lock, std::chrono::microseconds(maxWait.us()), woken);
    }
    wakeUpPending_ = false;
    return true;
}

webrtc::TimeDelta PhysicalSocketServerWithLibevent::RunLibeventOnce() {
    if (!base_) return kLongestWait;
    event_base_loop(base_.get(), EVLOOP_NONBLOCK);
    return WatchEvents();
}

webrtc::TimeDelta PhysicalSocketServerWithLibevent::WatchEvents() {
    int64_t waitMs = kLongestWait.ms();
    // Two events may share a socket (a buffered event reads with one and
    // writes with the other): their interests join.
    std::map<int, uint32_t> sockets;
    for (const event* ev : TakeSnapshot(base_.get())) {
        if (const auto timeoutMs = MillisecondsToTimeout(base_.get(), *ev)) waitMs = std::min(waitMs, *timeoutMs);
        if (const uint32_t interest = SocketInterest(*ev)) sockets[event_get_fd(ev)] |= interest;
    }
    watched_.Update(sockets);
    return webrtc::TimeDelta::Millis(waitMs);
}

}  // namespace vopa
