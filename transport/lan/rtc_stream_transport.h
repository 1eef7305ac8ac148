#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "api/scoped_refptr.h"
#include "base/signals/signal.h"
#include "base/task/thread_runner.h"
#include "peer/connect_stream_interface.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

struct evbuffer;
struct evbuffer_cb_info;

// Bridges a data-channel stream to a pair of libevent buffers: received bytes
// land in the input buffer, bytes added to the output buffer go to the stream.
// The stream is written and closed on the runner's thread.
class RtcStreamTransport : public sigslot::has_slots<sigslot::multi_threaded_local> {
public:
    RtcStreamTransport(rtc::scoped_refptr<ConnectStreamInterface> stream, vopa::ThreadRunner* runner);
    RtcStreamTransport(const RtcStreamTransport&) = delete;
    RtcStreamTransport& operator=(const RtcStreamTransport&) = delete;
    ~RtcStreamTransport() override;

    // (input, output)
    std::pair<evbuffer*, evbuffer*> GetBuffers() const { return {input_, output_}; }
    // Null once closed.
    rtc::scoped_refptr<ConnectStreamInterface> GetStream() const { return stream_; }

    // Closes the stream on the runner's thread and waits for it; the buffers
    // keep their bytes. Only the first call acts.
    void Close();

    signals::signal<void()> opened;
    signals::signal<void(int)> closed;

private:
    static void OnOutputAdded(evbuffer* buffer, const evbuffer_cb_info* info, void* self);

    void OnStreamEvent(rtc::StreamInterface* stream, int events, int error);
    void OnStreamData(ConnectStreamInterface* stream, rtc::Buffer& buffer, bool& handled);
    void WriteOutput(rtc::StreamInterface* stream);
    void ReadInput(rtc::StreamInterface* stream);

    evbuffer* const input_;
    evbuffer* const output_;
    vopa::ThreadRunner* const runner_;
    // Made once, so that the threads that add output may post against it;
    // dropped on destruction, which ends the writes still posted.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    rtc::scoped_refptr<ConnectStreamInterface> stream_;
    std::atomic<bool> closed_{false};
    // While WriteOutput runs, on the runner's thread.
    bool writing_ = false;
};
