#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "api/units/time_delta.h"
#include "base/rtc/epoll_interest_set.h"
#include "rtc_base/physical_socket_server.h"

struct event_base;

namespace vopa {

class RtcLibeventDispatcher;

// The socket server of an rtc::Thread that also drives a libevent loop. Each
// wait first runs libevent's ready and due callbacks and then ends when one
// of libevent's sockets is ready (they are watched through one dispatcher),
// at libevent's next timer, at the rtc loop's own next message, or after
// 2 seconds, whichever comes first. All libevent work happens on the thread
// that waits.
//
// A callback run by a wait may make a blocking call to another rtc::Thread,
// which waits on this server again until the call is done. That inner wait
// only sleeps until the next wake-up: neither libevent nor the socket server
// may be entered twice.
class PhysicalSocketServerWithLibevent : public rtc::PhysicalSocketServer {
public:
    // The base is a new libevent event base; null when libevent could not make one.
    PhysicalSocketServerWithLibevent();
    PhysicalSocketServerWithLibevent(const PhysicalSocketServerWithLibevent&) = delete;
    PhysicalSocketServerWithLibevent& operator=(const PhysicalSocketServerWithLibevent&) = delete;
    ~PhysicalSocketServerWithLibevent() override;

    bool Wait(webrtc::TimeDelta maxWait, bool processIo) override;
    void WakeUp() override;

    event_base* base() const { return base_.get(); }

    // Runs libevent's ready and due callbacks without blocking, then watches
    // exactly the sockets of the base's events. Returns the time until the
    // next libevent timer, at most 2 seconds.
    webrtc::TimeDelta RunLibeventOnce();

    // How many sockets of libevent events are watched now.
    size_t WatchedSocketCount() const { return watched_.size(); }

private:
    webrtc::TimeDelta WatchEvents();
    bool WaitForWakeUp(webrtc::TimeDelta maxWait);

    // Only the waiting thread touches this.
    bool waiting_ = false;
    std::mutex wakeUpMutex_;
    std::condition_variable wokenUp_;
    bool wakeUpPending_ = false;

    std::unique_ptr<event_base, void (*)(event_base*)> base_;
    EpollInterestSet watched_;
    std::unique_ptr<RtcLibeventDispatcher> dispatcher_;
};

}  // namespace vopa
