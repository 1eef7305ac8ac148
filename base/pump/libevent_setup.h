#pragma once

namespace vopa {

// Turns on libevent's pthreads locking, so events can be added from any
// thread and wake the loop, and forwards libevent's own messages to the
// "libevent" log component when that logs at debug level or below. Acts once
// per process; every libevent-based pump calls it before making its loop.
void SetUpLibeventOnce();

}  // namespace vopa
