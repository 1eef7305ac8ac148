#pragma once

#include <cstddef>
#include <memory>

#include "api/task_queue/pending_task_safety_flag.h"
#include "rtc_base/socket.h"
#include "rtc_base/stream.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace vopa::platform {

// An asynchronous socket as a stream, which owns it: the socket stream of
// older WebRTC releases, which Debian's libwebrtc no longer builds. A
// connection's completion signals open, read and write; an end of the
// connection signals close with the socket's error. Events reach the
// listeners on the socket's thread after the socket server's dispatch has
// returned: libwebrtc's blocking calls, which a listener's data channel
// makes, wait on that socket server and cannot enter it from its own events.
class SocketStream : public rtc::StreamInterface, public sigslot::has_slots<sigslot::single_threaded> {
public:
    explicit SocketStream(std::unique_ptr<rtc::Socket> socket);
    ~SocketStream() override;

    rtc::Socket& socket() { return *socket_; }

    rtc::StreamState GetState() const override;
    rtc::StreamResult Read(void* buffer, size_t length, size_t* read, int* error) override;
    rtc::StreamResult Write(const void* data, size_t length, size_t* written, int* error) override;
    void Close() override;

private:
    rtc::StreamResult Failed(int* error) const;
    void OnConnect(rtc::Socket*) { Emit(rtc::SE_OPEN | rtc::SE_READ | rtc::SE_WRITE, 0); }
    void OnRead(rtc::Socket*) { Emit(rtc::SE_READ, 0); }
    void OnWrite(rtc::Socket*) { Emit(rtc::SE_WRITE, 0); }
    void OnClose(rtc::Socket*, int error) { Emit(rtc::SE_CLOSE, error); }
    void Emit(int events, int error);

    const std::unique_ptr<rtc::Socket> socket_;
    // Drops the events still posted when the stream goes.
    webrtc::ScopedTaskSafetyDetached safety_;
};

}  // namespace vopa::platform
