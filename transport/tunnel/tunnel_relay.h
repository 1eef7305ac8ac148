#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/logging/log_component.h"
#include "connect/connect_server_info.h"
#include "rtc_base/stream.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "transport/tunnel/stream_relay.h"

namespace vopa {

// Waits until both of its streams are open, then relays them through a
// StreamRelay. A relay owns itself and its streams: it deletes itself, on the
// thread the streams deliver their events on, once it has ended.
class TunnelRelay : public sigslot::has_slots<sigslot::single_threaded> {
public:
    static constexpr size_t kBufferSize = 0x20000;

    // Makes a relay that manages itself; the pointer stays valid until the
    // relay ends, which is posted to the current thread.
    static TunnelRelay* Create(std::shared_ptr<LogComponent> log, std::unique_ptr<rtc::StreamInterface> first,
                               std::unique_ptr<rtc::StreamInterface> second);
    ~TunnelRelay() override;

    // Puts `stream` in place of a second stream that closed before the start.
    void ReplaceSecondStream(std::unique_ptr<rtc::StreamInterface> stream);
    // Closes both streams and deletes the relay at once, for an owner that
    // goes first; does nothing once the relay ended by itself. Not to be
    // called from within the relay's own stream events.
    void End();

    unsigned retryCount() const { return retryCount_; }
    bool started() const { return relay_ != nullptr; }
    // Ended by itself, with its deletion posted.
    bool ended() const { return disposed_; }
    const ConnectServerInfo& server() const { return server_; }
    void SetServer(const ConnectServerInfo& server) { server_ = server; }

    // (relay, error) when the second stream closed before the start; a
    // listener may replace that stream to try again.
    sigslot::signal2<TunnelRelay*, int, sigslot::single_threaded> SignalClosed;
    // When the relay has ended by itself; its deletion is then posted.
    sigslot::signal1<TunnelRelay*, sigslot::single_threaded> SignalEnded;

private:
    TunnelRelay(std::shared_ptr<LogComponent> log, std::unique_ptr<rtc::StreamInterface> first,
                std::unique_ptr<rtc::StreamInterface> second);

    void TryStart();
    void OnStreamEvent(rtc::StreamInterface* stream, int events, int error);
    void OnStreamRelayClosed(StreamRelay* relay, int error);
    void CloseAll(rtc::StreamInterface* closed);
    void Dispose();
    void Unhook();

    const std::shared_ptr<LogComponent> log_;
    std::unique_ptr<rtc::StreamInterface> first_;
    std::unique_ptr<rtc::StreamInterface> second_;
    // Declared after the streams it borrows, so it goes first.
    std::unique_ptr<StreamRelay> relay_;
    unsigned retryCount_ = 0;
    ConnectServerInfo server_;
    bool disposed_ = false;
};

}  // namespace vopa
