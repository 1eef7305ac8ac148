/*
 * Joins the parts of one control session and moves messages between the transport and the control.
 * Incoming bytes pass the compression stage, are cut into frames by Consume, are filtered while
 * authentication is pending and end in RtcControl::ProcessMessage, whose signals come back to the
 * handlers here. Start has to run before a stream is set, since the ready event raised by
 * SetOutputStream reaches OnControlReady through a connection made in Start, and that handler uses
 * peer_.
 */
#include "session/control/rtc_session.h"

#include <algorithm>
#include <span>
#include <utility>

#include "base/logging/log.h"
#include "base/streams/byte_input_stream.h"
#include "peer/rtc_peer_interface.h"
#include "proto/frame_reader.h"

namespace vopa {
namespace {

constexpr int32_t kAuthMethodInteractive = 2;
constexpr int32_t kAuthMethodFlag4 = 1;
constexpr int32_t kAuthMethodAnonymous = 3;

}  // namespace

// The log and the control come first because the other parts are built from them; member order in
// the class decides this, not the order of this list.
RtcSession::RtcSession(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* runner,
                       TimedTaskQueue::Clock clock)
    : log_(parentLog->CreateChild("rtc_sess")),
      runnerChecker_(runner),
      control_(std::make_shared<RtcControl>(log_, "rtc")),
      ping_(log_, clock),
      statsSender_(log_, clock),
      stats_(log_, control_),
      compress_(log_),
      media_(log_, control_) {
    control_->SetRunner(runner);
}

RtcSession::~RtcSession() {
    VOPA_LOG_INFO(log_, "Destroying");
    // control() shares ownership, so the control can outlive the session and must let go of the
    // runner here.
    control_->ReleaseRunner();
}

bool RtcSession::Start(std::shared_ptr<RtcPeerInterface> peer) {
    runnerChecker_.Check("RtcSession::Start");
    peer_ = std::move(peer);
    ThreadRunner* runner = peer_->GetThreadRunner();
    // The peer's signals reach the session on the peer's thread, unposted.
    RunnerChecker(runner).Check("RtcSession::Start, on the peer connection's thread");
    // The runners are set before the first connection or delayed task uses them.
    statsTask_.SetRunner(runner);
    connections_.SetRunner(runner);
    connections2_.SetRunner(runner);

    connections_.ConnectSameThread(peer_->Closed, [this](RtcPeerInterface::CloseReason) { OnPeerClosed(); });
    connections2_.ConnectSameThread(control_->OnControlReady, [this] { OnControlReady(); });
    connections2_.ConnectSameThread(control_->OnPeerInfo,
                                    [this](const rtcproto::PeerInfoMesg& info) { OnPeerInfo(info); });
    connections2_.ConnectSameThread(control_->OnAuthSucceeded,
                                    [this](const RtcControl::AuthInfo& info) { SetAuthInfo(info); });
    // Connected asynchronously, unlike the other signals here, so OnPeerSignal must not count on
    // running inside ProcessMessage.
    connections2_.ConnectAsync(control_->OnPeerSignal, [this](const std::string& payload) { OnPeerSignal(payload); });
    connections_.ConnectSameThread(peer_->DirectSend,
                                   [this](const std::string& data, bool& handled) { SendPeerSignal(data, handled); });
    stats_.Start(*peer_);

    compress_.SetControl(control_);
    compress_.stream().SetConsumer(this);
    ping_.Attach(control_);
    statsSender_.SetControl(control_);
    media_.Start(peer_);
    return true;
}

void RtcSession::SetOutputStream(ByteOutputStream* stream) {
    runnerChecker_.Check("RtcSession::SetOutputStream");
    // Read before the control takes the new stream, which would hide the change. None to A raises
    // the ready event, A to B does not, and A to none to A raises it again.
    const bool becomesReady = stream && !control_->outputStream();
    control_->SetOutputStream(stream);
    if (!becomesReady) return;
    rtcproto::ControlEvent event;
    event.mutable_control_ready();
    control_->HandleControlEvent(event, true);
}

bool RtcSession::Consume(ByteInputStream& input) {
    runnerChecker_.Check("RtcSession::Consume");
    if (streamBroken_) return false;
    rtcproto::ControlPeerAndEvent unit;
    // Remembered once per call so that the loop notices when a handled message switches
    // decompression on.
    const bool decompressing = compress_.stream().decompressing();
    while (const uint64_t available = input.Available()) {
        // ReadFrame parses straight into the peer_in part of the unit, which is what
        // ProcessMessage takes.
        rtcproto::ControlPeer& message = *unit.mutable_peer_in();
        const proto::FrameRead read = proto::ReadFrame(std::span<const uint8_t>(input.Data(available), available),
                                                       message, proto::LengthPrefix::Varint64LowBits);
        if (read.status == proto::FrameStatus::BadLength) {
            VOPA_LOG_ERROR(log_, "Malformed frame length on the control stream - closing it");
            streamBroken_ = true;
            return false;
        }
        // Waiting for such a frame would buffer whatever the peer sends.
        if (read.messageSize > kMaxFrameMessageSize) {
            VOPA_LOG_ERROR(log_, "Control frame of {} bytes is over the limit of {} - closing the stream",
                           read.messageSize, kMaxFrameMessageSize);
            streamBroken_ = true;
            return false;
        }
        // Nothing is consumed here; the partial frame stays in the input and is read again from
        // its start on the next call.
        if (read.status == proto::FrameStatus::Incomplete) break;
        // Consumed before the parse result is looked at, otherwise a frame that fails to parse
        // would be read again without end.
        input.Consume(read.consumed);
        if (read.status == proto::FrameStatus::ParseFailed) {
            // The next frame starts right behind this one, so the stream goes on.
            VOPA_LOG_ERROR(log_, "Unable to parse message from stream - skipping");
            continue;
        }
        // Asked anew for each frame: a result set while one frame is processed lets the next frame
        // of the same call through whole.
        if (AuthenticationPending()) message = PassAuthenticationGate(message);
        control_->ProcessMessage(unit);
        // What follows a switch of the stage must go through it first.
        if (compress_.stream().decompressing() != decompressing) break;
    }
    return true;
}

// Copies the four kinds of message allowed before authentication and drops the others. A request
// for the desktop stream is kept aside for SetAuthInfo; a later one replaces it, so at most one is
// replayed.
rtcproto::ControlPeer RtcSession::PassAuthenticationGate(const rtcproto::ControlPeer& received) {
    rtcproto::ControlPeer passed;
    if (received.has_auth()) *passed.mutable_auth() = received.auth();
    if (received.has_ping()) *passed.mutable_ping() = received.ping();
    if (received.has_peer_info()) *passed.mutable_peer_info() = received.peer_info();
    if (received.has_compression_start()) *passed.mutable_compression_start() = received.compression_start();
    if (received.desktop_client().has_add_media_stream()) {
        heldRequest_.Clear();
        *heldRequest_.mutable_peer_in()->mutable_desktop_client()->mutable_add_media_stream() =
            received.desktop_client().add_media_stream();
    }
    return passed;
}

void RtcSession::SetAuthInfo(const RtcControl::AuthInfo& info) {
    if (authInfo_) {
        // Replaying the held request here would hand it over a second time.
        VOPA_LOG_ERROR(log_, "Tried to set auth info multiple times");
        return;
    }
    // Set before the signals and the replay below, so code they call already finds authentication
    // finished. The access bits also come before the replay, since handling a desktop request
    // reads them to decide on the clipboard.
    authInfo_ = info;
    AccessMask& mask = control_->accessMask();
    mask.SetBits(info.access);
    mask.SignalChanged(mask);
    control_->NotifySessionPropertiesChanged();
    if (!heldRequest_.has_peer_in()) return;
    // Moved out and cleared before processing, so the member no longer holds the request while
    // handlers run. The replay goes directly to the control and does not pass the gate again.
    const rtcproto::ControlPeerAndEvent held = std::move(heldRequest_);
    heldRequest_.Clear();
    control_->ProcessMessage(held);
}

void RtcSession::OnControlReady() {
    SendPeerInfo();
    statsTask_.RunAsync([this] { peer_->RequestStats(); }, kStatsRequestDelay);
}

bool RtcSession::HasAuthMethod(int32_t method) const {
    return std::find(authMethods_.begin(), authMethods_.end(), method) != authMethods_.end();
}

// The three authentication flags are left absent, not set to false, when their method is not
// listed.
void RtcSession::SendPeerInfo() {
    rtcproto::PeerInfoMesg info;
    info.set_os_kind(rtcproto::PeerInfoMesg::OS_KIND_WINDOWS);
    info.set_protocol_version(1);
    if (HasAuthMethod(kAuthMethodInteractive)) info.set_supports_interactive_auth(true);
    if (HasAuthMethod(kAuthMethodFlag4)) info.set_flag_4(true);
    if (HasAuthMethod(kAuthMethodAnonymous)) info.set_supports_anonymous_auth(true);
    info.set_supports_resolution_change(true);
    info.set_supports_text_key_up(true);
    info.set_flag_8(true);
    info.set_flag_9(true);
    info.set_supports_audio(supportsAudio_);
    info.set_max_virtual_displays(maxVirtualDisplays_);
    info.set_supports_lock_screen(supportsLockScreen_);
    info.set_supports_peer_signal(true);
    info.set_supports_audio_capture_selection(peer_->HasRtcV2Features());
    // The control gets the local copy first, because the message below takes the contents of info
    // by move.
    control_->OnLocalPeerInfo(info);
    rtcproto::ControlPeer message;
    *message.mutable_peer_info() = std::move(info);
    control_->Send(message, true);
}

void RtcSession::OnPeerInfo(const rtcproto::PeerInfoMesg& info) {
    // The argument may be peerInfo_ itself, as peerInfo() hands out a reference to it; otherwise
    // the new information replaces the old as a whole.
    if (&info != &peerInfo_) peerInfo_ = info;
}

// Sets handled after the message went to the control; the early returns leave it as the caller
// passed it, which tells the caller that the signal was not sent this way.
void RtcSession::SendPeerSignal(const std::string& data, bool& handled) {
    runnerChecker_.Check("RtcSession::SendPeerSignal");
    if (!control_->outputStream() && control_->SignalControlPeerAndEvent.is_empty()) return;
    if (!peerInfo_.supports_peer_signal()) return;
    if (peer_->GetState() != RtcPeerInterface::kStateConnected) return;
    VOPA_LOG_DEBUG(log_, "Sending peer message directly");
    rtcproto::ControlPeer message;
    message.mutable_peer_signal()->set_signal(data);
    control_->Send(message, false);
    handled = true;
}

void RtcSession::OnPeerSignal(const std::string& payload) { peer_->ProcessPeerMessage(peer_->GetPeerId(), payload); }

// Tells the control's listeners that the session is ending; RtcPing, for one, drops its pending
// ping on this event.
void RtcSession::OnPeerClosed() {
    runnerChecker_.Check("RtcSession::OnPeerClosed");
    rtcproto::ControlEvent event;
    event.mutable_session_closing();
    control_->HandleControlEvent(event, true);
}

}  // namespace vopa
