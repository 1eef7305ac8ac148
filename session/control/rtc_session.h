#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/signals/signal_connections.h"
#include "base/task/timed_task_queue.h"
#include "base/task/runner_checker.h"
#include "base/task/tracked_runner.h"
#include "proto/rtc/session.pb.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "session/control/byte_stream_io.h"
#include "session/control/filtering_io_stream.h"
#include "session/control/rtc_compress.h"
#include "session/control/rtc_control.h"
#include "session/control/rtc_ping.h"
#include "session/control/rtc_session_media.h"
#include "session/control/rtc_session_stats.h"
#include "session/control/stats_batched_sender.h"

namespace vopa {

class LogComponent;
class RtcPeerInterface;
class ThreadRunner;

// The control side of one session on one peer connection: reads the
// length-prefixed ControlPeer frames of the control stream into the control
// (behind the compression stage, stream()),
// tells the peer what this side supports, carries peer signals in-band once
// the peer takes them, and runs the ping and the statistics sender. Belongs
// to its runner, which runs on the peer connection's thread, and takes no
// lock; debug builds check the calls in.
class RtcSession : public sigslot::has_slots<sigslot::single_threaded>, public ByteStreamIOInterface {
public:
    // Longest message a frame may announce; a longer one ends the session.
    static constexpr uint64_t kMaxFrameMessageSize = 32 * 1024 * 1024;
    static constexpr TimeVal kStatsRequestDelay{0, 250000};

    RtcSession(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* runner,
               TimedTaskQueue::Clock clock = &TimeVal::Now);
    RtcSession(const RtcSession&) = delete;
    RtcSession& operator=(const RtcSession&) = delete;
    ~RtcSession() override;

    bool Start(std::shared_ptr<RtcPeerInterface> peer);

    // A stream taking the place of none makes the control ready.
    void SetOutputStream(ByteOutputStream* stream) override;
    // False once a frame announced more than the limit or its length prefix
    // is malformed: the stream cannot be read any further.
    bool Consume(ByteInputStream& input) override;

    // Kept once; a later result is refused.
    void SetAuthInfo(const RtcControl::AuthInfo& info);
    void SendPeerSignal(const std::string& data, bool& handled);
    void SendPeerInfo();

    // The front of the control stream: the transport writes what arrived
    // into it and gives it the stream to send on.
    FilteringIOStream& stream() { return compress_.stream(); }
    const std::shared_ptr<RtcControl>& control() const { return control_; }
    RtcSessionMedia& media() { return media_; }
    const rtcproto::PeerInfoMesg& peerInfo() const { return peerInfo_; }
    // This side's authentication methods (1, 2, 3); while any is listed, the
    // peer's messages pass only the authentication gate until a result is set.
    void SetAuthMethods(std::vector<int32_t> methods) { authMethods_ = std::move(methods); }

private:
    bool AuthenticationPending() const { return !authMethods_.empty() && !authInfo_; }
    rtcproto::ControlPeer PassAuthenticationGate(const rtcproto::ControlPeer& received);
    bool HasAuthMethod(int32_t method) const;
    void OnControlReady();
    void OnPeerInfo(const rtcproto::PeerInfoMesg& info);
    void OnPeerSignal(const std::string& payload);
    void OnPeerClosed();

    const std::shared_ptr<LogComponent> log_;
    const RunnerChecker runnerChecker_;
    const std::shared_ptr<RtcControl> control_;
    RtcPing ping_;
    std::optional<RtcControl::AuthInfo> authInfo_;
    rtcproto::PeerInfoMesg peerInfo_;
    StatsBatchedSender statsSender_;
    RtcSessionStats stats_;
    std::shared_ptr<RtcPeerInterface> peer_;
    std::vector<int32_t> authMethods_;
    rtcproto::ControlPeerAndEvent heldRequest_;
    RtcCompress compress_;
    RtcSessionMedia media_;
    TrackedRunner statsTask_;
    SignalConnections connections_{"unknown", nullptr};
    SignalConnections connections2_{"unknown", nullptr};
    // Sent in PeerInfoMesg fields 10, 11 and 12; nothing here changes them.
    bool supportsAudio_ = false;
    uint8_t maxVirtualDisplays_ = 0;
    bool supportsLockScreen_ = false;
    bool streamBroken_ = false;
};

}  // namespace vopa
