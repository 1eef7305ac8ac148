/*
 * Runs the connection life cycle on the signalling thread. An attempt arms a sign-on timer, opens
 * the socket and sends one connect message, but counts as signed on only when the service answers
 * with its connected message. Incoming bytes wait in the socket's buffer, are cut into frames and
 * go through the dispatcher to the handlers here. Delayed messages drive the pings, the sign-on
 * limit and the reconnects. A closed socket ends in OnSocketClosed, which clears those timers,
 * plans the next attempt and tells the listeners.
 */
#include "connect/connect_vopa.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/logging/log.h"
#include "base/rtc/thread_runner_rtc.h"
#include "base/rtc/webrtc_support.h"
#include "base/task/thread_priority.h"
#include "connect/connect_proxy_settings.h"
#include "connect/connect_socket.h"
#include "platform/rtc/rtc_messages.h"
#include "platform/socket_error.h"
#include "proto/frame_writer.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"

namespace vopa {

namespace {

// Upper bound asked of the socket in one read; ReceiveWaitingPieces repeats such reads until
// nothing waits or enough is buffered.
constexpr size_t kReadPieceSize = 4096;

}  // namespace

ConnectVopa::ConnectVopa(const std::shared_ptr<LogComponent>& parent, EndpointsSource endpoints,
                         MonotonicClock clock)
    : log_(parent->CreateChild("connect")),
      endpoints_(std::move(endpoints)),
      clock_(std::move(clock)),
      thread_(rtc::Thread::CreateWithSocketServer()) {
    InitializeWebrtcSupport();
    proxy_.type = rtc::PROXY_NONE;
    proxy_.autodetect = true;
    thread_->SetName("ConnectVopa Signaling", nullptr);
    thread_->Start();
    // The closure runner needs its thread before the first Send below.
    closures_.SetThread(thread_.get());
    threadRunner_ = ThreadRunnerRtc::RunnerFor(*thread_);
    // Send waits for the result, so socket_ exists before the constructor returns and every
    // closure posted later can use it.
    closures_.Send([this] { InitOnSignalingThread(); });
}

ConnectVopa::~ConnectVopa() {
    // The socket is closed and destroyed on its own thread, and Send waits for that, so the steps
    // below find no socket left.
    closures_.Send([this] { CloseOnSignalingThread(); });
    // Comes after the close because OnSocketClosed, if it runs during it, can arm a reconnect
    // timer that would otherwise fire into a destroyed object.
    platform::RtcClear(*thread_, *this);
    closures_.SetThread(nullptr);
    // Nothing of this client runs on the thread any more once it has stopped,
    // and whoever still holds its runner no longer reaches it.
    thread_->Stop();
    ThreadRunnerRtc::Retire(*thread_);
}

void ConnectVopa::InitOnSignalingThread() {
    // The kernel thread id is that of the calling thread, so this works only when run on the
    // signalling thread itself. A failure is logged and the client goes on at normal priority.
    if (!SetThreadPriorityLevel(static_cast<pid_t>(syscall(SYS_gettid)), ThreadPriority::Highest)) {
        VOPA_LOG_ERROR(log_, "Could not set thread prirority: {}", errno);
    }
    socket_ = std::make_unique<ConnectSocket>(log_);
    socket_->SignalConnected.connect(this, &ConnectVopa::OnSocketConnected);
    socket_->SignalRead.connect(this, &ConnectVopa::OnSocketReadable);
    socket_->SignalClosed.connect(this, &ConnectVopa::OnSocketClosed);
}

void ConnectVopa::CloseOnSignalingThread() {
    socket_->Close();
    // Whatever the socket reports while it goes, this client no longer hears.
    socket_->SignalClosed.disconnect_all();
    // Released here rather than in the destructor, so that the socket also dies on the thread that
    // used it.
    socket_.reset();
}

rtc::ProxyInfo ConnectVopa::GetProxySettings() const {
    // The lock is needed because callers set the proxy on their own threads while ConnectToService
    // reads it on the signalling thread. The caller gets a copy.
    std::lock_guard lock(proxyMutex_);
    return proxy_;
}

void ConnectVopa::SetProxySettings(const ConnectProxySettings& settings) {
    {
        // The lock covers just the assignment. An open connection keeps its proxy; the new one is
        // used from the next ConnectToService on.
        std::lock_guard lock(proxyMutex_);
        proxy_ = ToProxyInfo(settings);
    }
    const std::string description = DescribeProxySettings(settings);
    VOPA_LOG_INFO(log_, "Setting proxy to: {}", description.empty() ? std::string("auto") : description);
}

void ConnectVopa::ResetReconnectBackoff() {
    closures_.Post([this] {
        // Grants five quick retries, but only while signed off. With them, the next five
        // unexpected closes wait 5 seconds each and the sixth waits 20, unless a stream opens in
        // between, which sets the count to zero.
        if (!signedOn_) quickRetriesLeft_ = kQuickRetries;
    });
}

void ConnectVopa::SignOn() {
    closures_.Post([this] { ConnectToService(); });
}

void ConnectVopa::SignOff() {
    // Cleared on the caller's thread, so IsSignedOn is false as soon as SignOff returns, even if
    // the posted close has not run yet.
    signedOn_ = false;
    closures_.Post([this] {
        VOPA_LOG_INFO(log_, "User initiated disconnect");
        CancelConnectionTimers();
        // Must be set before Close: OnSocketClosed reaches ScheduleReconnect, which gives up only
        // when this flag is set.
        userDisconnect_ = true;
        socket_->Close();
    });
}

void ConnectVopa::ConnectToService() {
    // Read anew for each attempt, so a changed endpoint takes effect at the next reconnect.
    const ServiceEndpoints endpoints = endpoints_();
    socket_->Init(endpoints.useSsl, GetProxySettings());
    socket_->SetIgnoreCertificate(endpoints.ignoreCert);
    // Both values describe the previous connection. Left as they were, an old close code would be
    // reported for this attempt, or an old SignOff would stop its reconnects.
    closeCode_ = 1;
    userDisconnect_ = false;
    // A timer left from the last connection, such as a pending reconnect, would otherwise start a
    // second attempt on top of this one.
    CancelConnectionTimers();
    rtc::SocketAddress address;
    // A host name stays unresolved: the socket resolves it, and TLS checks it.
    address.FromString(endpoints.serviceAddr.find(':') == std::string::npos ? endpoints.serviceAddr + ":443"
                                                                             : endpoints.serviceAddr);
    VOPA_LOG_INFO(log_, "Connecting to: {}", address.ToString());
    // Armed before Connect, so an attempt that fails at once is still retried: after 120 seconds
    // OnSignOnTimeout finds the client not signed on and starts over.
    ArmTimer(kSignOnTimeout, kSignOnTimeoutMs);
    if (socket_->Connect(address)) {
        SignalSigningIn();
    } else {
        VOPA_LOG_INFO(log_, "Connect failed - check firewall settings");
    }
}

// The stream is open but the service has not accepted the device yet. The tokens, presence and
// client info go out in one message; signedOn_ stays false until OnConnected.
void ConnectVopa::OnSocketConnected() {
    connect::ConnectClientMesg message;
    connect::ConnectClientMesgConnect& connect = *message.mutable_connect();
    for (const SignedInAccount& account : tokens_.entries()) connect.add_tokens(account.token);
    if (const auto presence = BuildPresenceBytes()) {
        // Remembered so that SendPresenceUpdate can skip an update with the same bytes.
        lastPresenceSent_ = *presence;
        connect.set_presence_blob(*presence);
    } else {
        // Sign-on goes ahead without presence. Clearing the copy keeps bytes sent on an earlier
        // connection from suppressing the next update.
        lastPresenceSent_.clear();
        VOPA_LOG_ERROR(log_, "Could not create presence info");
    }
    *connect.mutable_client_info() = clientInfo_;
    if (peerAuthorizationRequired_) connect.set_peer_authorization(true);
    VOPA_LOG_DEBUG(log_, "Connected. Sending connect message with presence message");
    SendClientMessage(message);
    // The silence limit counts from this connection, not from the last one.
    lastHeardMs_ = rtc::TimeMillis();
    CancelTimer(kPingTimer);
    ArmTimer(kPingTimer, kPingIntervalMs);
    // Quick retries serve only to get a stream open. Once one has opened, a later loss waits the
    // normal 20 seconds.
    quickRetriesLeft_ = 0;
}

// Turns the way the stream ended into a reason for listeners. While closeCode_ is still 1 the
// socket error decides: 10 with an error, 0 without. Code 2 gives reason 4, and other codes give
// 2; in both of these the error stays 0.
void ConnectVopa::OnSocketClosed() {
    int32_t reason = 2;
    int32_t error = 0;
    if (closeCode_ == 1) {
        // Listeners see socket errors as the Windows socket numbers.
        error = vopa::platform::WinsockErrorFromErrno(socket_->GetError());
        reason = error != 0 ? 10 : 0;
    } else if (closeCode_ == 2) {
        reason = 4;
    }
    // Has to come before ScheduleReconnect, since it also cancels the reconnect timer that call
    // arms.
    CancelConnectionTimers();
    ScheduleReconnect();
    // Cleared before the signal, so a listener that asks IsSignedOn from its handler gets false.
    signedOn_ = false;
    SignalClose(reason, error);
}

// Plans one new attempt after a loss the user did not ask for. With quickRetriesLeft_ at 2, the
// delays of successive failures are 5, 5, then 20 seconds.
void ConnectVopa::ScheduleReconnect() {
    if (userDisconnect_) return;
    VOPA_LOG_INFO(log_, "Unexpected disconnect");
    int delaySeconds = kReconnectDelaySeconds;
    if (quickRetriesLeft_ > 0) {
        --quickRetriesLeft_;
        delaySeconds = kQuickRetryDelaySeconds;
    }
    VOPA_LOG_INFO(log_, "Scheduling next reconnect in {} seconds", delaySeconds);
    CancelTimer(kReconnectTimer);
    ArmTimer(kReconnectTimer, delaySeconds * 1000);
}

// Delivery point of the timers armed by ArmTimer, called on the signalling thread. Unknown ids are
// ignored.
void ConnectVopa::OnMessage(platform::RtcMessage& message) {
    switch (message.messageId) {
        case kPingTimer:
            OnPingTimer();
            break;
        case kSignOnTimeout:
            OnSignOnTimeout();
            break;
        case kReconnectTimer:
            ConnectToService();
            break;
        default:
            break;
    }
}

void ConnectVopa::OnPingTimer() {
    // Checked just once per ping interval, so the loss is noticed late. With nothing heard since
    // sign-on, the check at 295 seconds still passes and the one at about 354 seconds reconnects.
    if (rtc::TimeMillis() - lastHeardMs_ > kSilenceLimitMs) {
        VOPA_LOG_ERROR(log_, "Server ping timeout - reconnecting");
        SignOn();
        return;
    }
    VOPA_LOG_INFO(log_, ">>");
    connect::ConnectClientMesg ping;
    ping.mutable_ping();
    SendClientMessage(ping);
    // The timer fires once per arming, so each round arms the next. The early return above leaves
    // it unarmed; ConnectToService and OnSocketConnected take over from there.
    CancelTimer(kPingTimer);
    ArmTimer(kPingTimer, kPingIntervalMs);
}

void ConnectVopa::OnSignOnTimeout() {
    if (signedOn_) return;
    VOPA_LOG_ERROR(log_, "Server sign on timeout - reconnecting");
    SignOn();
}

void ConnectVopa::ArmTimer(uint32_t id, int delayMs) { platform::RtcPostDelayed(*thread_, delayMs, *this, id); }

void ConnectVopa::CancelTimer(uint32_t id) { platform::RtcClear(*thread_, *this, id); }

void ConnectVopa::CancelConnectionTimers() {
    CancelTimer(kSignOnTimeout);
    CancelTimer(kPingTimer);
    CancelTimer(kReconnectTimer);
}

bool ConnectVopa::SendClientMessage(const connect::ConnectClientMesg& message) {
    const auto frame = proto::EncodeFrame(message);
    // True means the frame was encoded and the socket took it. Callers here do not act on false,
    // so a lost message is not repeated.
    if (frame && socket_->Write(frame->data(), frame->size())) return true;
    VOPA_LOG_INFO(log_, "Error writing to stream");
    return false;
}

// Alternates reading and dispatching, so that a large backlog is handled in portions instead of
// being buffered whole. It ends when the socket has nothing more to give or the stream is closed.
void ConnectVopa::OnSocketReadable() {
    for (;;) {
        const bool drained = ReceiveWaitingPieces();
        if (!DispatchBufferedFrames() || drained) return;
    }
}

bool ConnectVopa::ReceiveWaitingPieces() {
    // Past one longest frame, the frames are taken out before reading on.
    while (socket_->Available() <= ConnectFrameReader::kMaxFrameSize) {
        if (!socket_->IsOpen() || socket_->Receive(kReadPieceSize) == 0) return true;
    }
    return false;
}

bool ConnectVopa::DispatchBufferedFrames() {
    // Frames behind one that closes the stream were sent before the close:
    // they are handled too.
    while (socket_->Available() > 0) {
        connect::ConnectServerMesg message;
        switch (frameReader_.Next(*socket_, message)) {
            case ConnectFrameReader::Result::Refused:
                socket_->Close();
                return false;
            // The start of a frame stays buffered until more bytes arrive, and the next readable
            // signal picks it up.
            case ConnectFrameReader::Result::Incomplete:
                return socket_->IsOpen();
            case ConnectFrameReader::Result::Skipped:
                // Leaves the switch only; the loop goes on with the next frame.
                break;
            case ConnectFrameReader::Result::Message:
                dispatcher_.Dispatch(message);
                break;
        }
    }
    return socket_->IsOpen();
}

void ConnectVopa::OnConnected(const connect::ConnectServerMesgConnected& connected) {
    // Set before the signals below, so that what listeners send in response passes the signedOn_
    // checks.
    signedOn_ = true;
    CancelTimer(kSignOnTimeout);
    CancelTimer(kPingTimer);
    ArmTimer(kPingTimer, kPingIntervalMs);
    lastHeardMs_ = rtc::TimeMillis();
    // Published before the sign-on signal, so listeners that start a session on sign-on already
    // have the servers.
    if (connected.has_ice_servers()) OnIceServers(connected.ice_servers());
    SignalSignOn();
    SignedOn();
}

void ConnectVopa::OnClose(const connect::ConnectServerMesgClose& close) {
    VOPA_LOG_ERROR(log_, "Close message received from server with. code: {} message: {}",
                   static_cast<int32_t>(close.reason()), close.message());
    // Stored before Close because OnSocketClosed derives the reported reason from it.
    closeCode_ = close.reason();
    socket_->Close();
}

void ConnectVopa::OnDeviceConfig(const connect::ConnectServerMesgDeviceConfig& config) {
    if (config.has_config()) DeviceConfigReceived(config.config());
    // Independent of the config above: a message may carry either, both or neither. A flag that is
    // present but false is ignored.
    if (config.has_flag_2() && config.flag_2()) DeviceConfigFlagSet();
}

void ConnectVopa::OnPing(const connect::ConnectServerMesgPing&) {
    VOPA_LOG_INFO(log_, "<<");
    // Restarts the silence limit. Besides this, only opening the stream and the connected message
    // do so; other messages from the service do not count.
    lastHeardMs_ = rtc::TimeMillis();
}

void ConnectVopa::OnPresenceAllOffline(const connect::ConnectServerMesgPresenceAllOffline&) { PresenceAllOffline(); }

void ConnectVopa::OnAuthCodeIdTokenRequired(const connect::ConnectServerMesgRedeemAuthCodeIDTokenRequired& part) {
    VOPA_LOG_INFO(log_, "Got auth code id token required");
    AuthCodeIdTokenRequired(part.text_1(), part.text_2());
}

void ConnectVopa::OnRedeemAuthCodeRequested(const connect::ConnectServerMesgRequestRedeemAuthCode& part) {
    VOPA_LOG_INFO(log_, "Got auth code request redeem");
    RedeemAuthCodeRequested(part.text_1(), part.text_2());
}

void ConnectVopa::OnTokenRevoked(const connect::ConnectServerMesgTokenRevoked& revoked) {
    // The revoked token itself stays out of the log.
    VOPA_LOG_INFO(log_, "Got token revoked: {}", SignedInAccountId(revoked.token()));
    TokenRevoked(revoked.token());
}

void ConnectVopa::OnForceSessionDisconnect(const connect::ConnectServerMesgForceSessionDisconnect& part) {
    ForceSessionDisconnect(part);
}

void ConnectVopa::OnSetDeviceName(const connect::ConnectServerMesgSetDeviceName& name) {
    DeviceNameChanged(name.device_name());
}

}  // namespace vopa
