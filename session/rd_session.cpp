/*
 * Runs a remote desktop session from the contact's settings. StartSession builds a pump, a
 * protocol client and a transport chain, in that order, then lets a session manager connect them
 * on the pump. Reports come back through events_ and become the status, displays, pointers and
 * error values that the GUI reads. Local keys pass through the key mapper and mouse events through
 * a scale before they reach the client, and both are dropped unless the session is connected and
 * not in observe mode. StopSession undoes the build on the pump and holds back late reports, so
 * that a new run starts from a clean state.
 */
#include "session/rd_session.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/logging/log.h"
#include "base/logging/log_component.h"
#include "base/pump/message_pump_kind.h"
#include "base/rtc/message_pump_rtc.h"
#include "base/strings/mac_address.h"
#include "base/task/tracked_runner.h"
#include "connect/connect_interface.h"
#include "contacts/contact_keys.h"
#include "contacts/input_profile_choice.h"
#include "contacts/input_profile_helper.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "media/audio/rd_audio_playback_rtaudio.h"
#include "peer/server/peer_connections_server.h"
#include "protocol/corran/rtc_protocol.h"
#include "protocol/corran/session_menu_model.h"
#include "protocol/vnc/vnc_protocol.h"
#include "session/cloud_chain.h"
#include "session/direct_chain.h"
#include "session/host_certificate_pins.h"
#include "session/keys/key_mapper_extensions.h"
#include "session/session_failure_texts.h"
#include "session/session_pump.h"
#include "session/session_storage_factory.h"
#include "transport/session_manager.h"
#include "transport/socket/tcp_transport.h"
#include "transport/transport_aggregator.h"

namespace vopa {
namespace {

using namespace contact_keys;

constexpr int32_t kVncProtocol = 1;
constexpr int32_t kCorranProtocol = 2;
constexpr int32_t kCloudConnection = 1;
constexpr char kAllMonitors[] = "all";
constexpr char kPrimaryMonitor[] = "primary";
constexpr char kServiceLabel[] = "rtc";
constexpr char kObserveModeDrop[] = "Dropping input because we're in observe mode";
const std::vector<std::pair<int32_t, int32_t>> kSurroundAudioCodecs{{2, 510000}};

// Asked both for the audio setting sent with the protocol and for starting local playback, so that
// the two follow one test.
bool PlaysAudio(const ServerContact& contact) {
    const int32_t code = contact.GetInt(kAudioPlaybackCode);
    return code == 2 || code == 3;
}

// Entries that do not parse are skipped, so the result may be shorter than the contact's list, or
// empty.
std::vector<MacAddress> MacAddressesOf(const ServerContact& contact) {
    std::vector<MacAddress> addresses;
    for (const std::string& text : contact.GetStringList(kMacAddresses))
        if (const std::optional<MacAddress> address = ParseMacAddress(text)) addresses.push_back(*address);
    return addresses;
}

}  // namespace

RDSession::RDSession(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* guiRunner,
                     std::shared_ptr<ServerContact> contact, ConnectInterface* connect, PeerConnectionsServer* server)
    : RDSession(parentLog, guiRunner, std::move(contact), connect, server, Dependencies{}) {}

RDSession::RDSession(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* guiRunner,
                     std::shared_ptr<ServerContact> contact, ConnectInterface* connect, PeerConnectionsServer* server,
                     Dependencies dependencies)
    : log_(parentLog->CreateChild("rdsess")),
      keyLog_(log_->CreateSubComponent("key")),
      mapperLog_(log_->CreateSubComponent("mapper")),
      guiRunner_(guiRunner),
      contact_(std::move(contact)),
      connect_(connect),
      server_(server),
      profiles_(dependencies.profiles ? *dependencies.profiles : InputProfileHelper::Instance()),
      preferences_(dependencies.preferences ? *dependencies.preferences : Preferences::Instance()),
      makeProtocol_(std::move(dependencies.makeProtocol)),
      control_(std::make_shared<SessionControl>(log_, guiRunner, contact_->GetBool(kWindowPerMonitor))),
      events_(std::make_shared<RDClientEvents>(guiRunner)),
      storageFactory_(CreateSessionStorageFactory()),
      connections_("RDSession", guiRunner) {
    // The tag helps to tell sessions apart in the log. It lies between 0 and 65535 and is drawn at
    // random, so two sessions can share one.
    log_->AddTag({"sessid", fmt::format("{}", std::rand() % 65536)});
    connections_.ConnectAsync(profiles_.ProfilesChanged, [this] { ReloadKeyMapper(); });
    connections_.ConnectAsync(contact_->DidChange,
                              [this](const std::string&, const std::string& key) { OnContactChanged(key); });
    connections_.ConnectAsync(control_->suspensionMonitor.suspended.changed, [this](bool suspended) {
        if (IsConnected()) protocol_->SetScreenUpdatesSuppressed(suspended);
    });
    // The mapper has to exist first, because ReloadKeyMapper dereferences it to fill in the
    // extensions.
    CreateKeyMapper();
    ReloadKeyMapper();
    InitRDEvents();
}

RDSession::~RDSession() {
    connect_ = nullptr;
    StopSession();
    VOPA_LOG_INFO(log_, "Torn down");
    // This comes after StopSession, which itself queues a callback on connections_ that uses this
    // object.
    connections_.DisconnectAll(false);
}

RDClientBase* RDSession::protocol() const { return protocol_.get(); }

// Subscribes once for the life of the session, as events_ is kept across runs while the protocol
// client and manager are replaced. Each handler therefore checks for stale reports first, or a
// report of a stopped run would change the state of the next one.
void RDSession::InitRDEvents() {
    connections_.ConnectSameThread(events_->sessionStateChanged, [this](_SessionState state) {
        if (!IgnoresStaleReports()) OnSessionStateChanged(state);
    });
    connections_.ConnectSameThread(events_->rdError, [this](int32_t code, int32_t subcode, const std::string& text) {
        if (IgnoresStaleReports()) return;
        VOPA_LOG_INFO(log_, "RD Client: RD Error: {}.{}", code, subcode);
        // The error is stored before the disconnect, so that GetFailure already returns it when
        // the resulting state change is handled.
        errorCode_ = code;
        errorSubcode_ = subcode;
        errorText_ = text;
        if (manager_) manager_->Disconnect();
    });
    connections_.ConnectSameThread(events_->displaysChanged,
                                   [this](const std::vector<MonitorInfo>& displays, const std::string& selectedId) {
                                       if (!IgnoresStaleReports()) control_->ApplyDisplays(displays, selectedId);
                                   });
    connections_.ConnectSameThread(events_->pointerChanged,
                                   [this](const std::string& id, const std::shared_ptr<RDPointer>& pointer) {
                                       if (IgnoresStaleReports()) return;
                                       // Storing one image can evict several others. Their ids are
                                       // passed on to the protocol client, so that it does not go
                                       // on counting on images this side no longer holds.
                                       for (const std::string& dropped : pointerCache_.Store(id, pointer))
                                           if (protocol_) protocol_->ForgetPointer(dropped);
                                   });
}

// One of three settings is enough: the flag for this run, the saved flag, or a pre-connect code
// that is not empty. The answer turns pointer updates off in InitProtocol and makes a connected
// session wait for authentication in OnSessionStateChanged.
bool RDSession::UsesInteractiveAuth() const {
    return contact_->GetBool(kUseInteractiveAuthNonPersisted) || contact_->GetBool(kUseInteractiveAuth) ||
           !contact_->GetString(kPreConnectAuthCodeNonPersisted).empty();
}

// The factory is kept for clients made later and is also handed to the one that exists now.
void RDSession::SetBitmapStorageFactory(std::shared_ptr<BitmapStorageFactory> factory) {
    storageFactory_ = std::move(factory);
    if (protocol_) protocol_->SetBitmapStorageFactory(storageFactory_);
}

// Does nothing when a pump exists, so the kind follows the contact's protocol and connection type
// as they were at the first call. A later change of either takes effect after StopSession has
// dropped the pump.
void RDSession::EnsureMessagePump() {
    if (pump_) return;
    const MessagePumpKind kind =
        ChooseMessagePumpKind(contact_->GetInt(kProtocolTypeCode), contact_->GetInt(kConnectionTypeCode));
    // Only an Rtc pump with a connect interface gets a signaling thread; in the other cases the
    // pump is built with null.
    rtc::Thread* signalingThread = kind == MessagePumpKind::Rtc && connect_ ? connect_->GetSignalingThread() : nullptr;
    pump_ = std::make_unique<SessionPump>(kind, log_, signalingThread);
}

// Can be called repeatedly: an existing client and menu model are kept. For a protocol type that
// is neither Corran nor VNC, protocol_ stays null, which StartSession checks before it goes on.
void RDSession::EnsureProtocolInitialized() {
    EnsureMessagePump();
    const int32_t protocolType = contact_->GetInt(kProtocolTypeCode);
    if (!protocol_ && protocolType == kCorranProtocol) {
        std::unique_ptr<RTCProtocol> protocol =
            makeProtocol_ ? makeProtocol_(log_) : std::make_unique<RTCProtocol>(log_);
        // The runner is set first because InitProtocol already calls into the client, which moves
        // calls from the GUI thread to the pump.
        protocol->SetPumpRunner(&pump_->pump());
        InitProtocol(*protocol);
        protocol_ = std::move(protocol);
        // From here on the client is reached through protocol_, since the local pointer is empty
        // after the move.
        if (PlaysAudio(*contact_)) StartAudioPlayback(*protocol_);
        if (storageFactory_) protocol_->SetBitmapStorageFactory(storageFactory_);
    } else if (!protocol_ && protocolType == kVncProtocol) {
        protocol_ = MakeVncProtocol();
        if (storageFactory_) protocol_->SetBitmapStorageFactory(storageFactory_);
    }
    // The session menus are Corran's codec and colour choices.
    RDClientBase* menuProtocol = protocolType == kCorranProtocol ? protocol_.get() : nullptr;
    // The model is made for other protocols too, then with a null client.
    if (!menuModel_) menuModel_ = std::make_unique<ui::SessionMenuModel>(log_, menuProtocol, contact_, guiRunner_);
}

// Builds the client and also replaces protocolConnections_, which ForwardFrames and later
// StartSession dereference. A client made in another way has to do the same, as InitProtocol does
// for Corran.
std::unique_ptr<RDClientBase> RDSession::MakeVncProtocol() {
    auto protocol = std::make_unique<VNCProtocol>(log_);
    protocol->SetMessagePump(&pump_->pump());
    // Credentials that do not fit are logged and the client is still returned, so the connection
    // is attempted without them.
    if (!protocol->SetCredentials(contact_->GetFullUsername(), contact_->GetEffectivePassword()))
        VOPA_LOG_ERROR(log_, "The user name or password is too long for VNC and is not used");
    protocol->SetHostName(contact_->GetTcpHostName());
    protocol->SetColorDepth(contact_->GetInt(kColorDepthCode));
    protocolConnections_ = std::make_unique<SignalConnections>("RDSession protocol", guiRunner_);
    ForwardFrames(*protocol);
    return protocol;
}

void RDSession::ForwardFrames(RDClientBase& protocol) {
    // The callback holds a shared pointer to the events object instead of this, so handling a
    // frame needs no member of the session.
    protocolConnections_->ConnectSameThread(protocol.frameDecoded,
                                            [events = events_](const BitmapBuffer& frame) { events->OnFrame(frame); });
}

// Copies the contact's choices into a new Corran client before it connects. The settings are read
// once here, so a contact edited later does not reach them, except for the resolution switch,
// which OnContactChanged passes on.
void RDSession::InitProtocol(RTCProtocol& protocol) {
    RTCProtocol::Settings& settings = protocol.settings;
    settings.interactiveAuth = UsesInteractiveAuth();
    // Interactive authentication overrides the contact's wish: with cursor updates on and a
    // pre-connect code set, the result is still false.
    protocol.SetPointerUpdatesWanted(!settings.interactiveAuth && contact_->GetBool(kMouseCursorUpdates));
    settings.userName = contact_->GetFullUsername();
    settings.password = contact_->GetEffectivePassword();
    settings.audioRequested = PlaysAudio(*contact_);
    protocol.SetMaxFps(contact_->GetDouble(kMaxFrameRate));
    protocol.LockScreen(contact_->GetBool(kLockRemoteScreen));
    protocol.SendConnectionControl(contact_->GetInt(kMaxTargetBitrateBPS));
    // A layout is sent only when one was set and the contact allows the resolution to change.
    if (!monitorLayout_.empty() && contact_->GetBool(kChangeResolution)) protocol.SetMonitorLayout(monitorLayout_);
    // TimeVal takes seconds and then microseconds, so this is 50 milliseconds.
    if (preferences_.GetLowLatencyAudio()) settings.audioSilenceTimeout = TimeVal(0, 50000);
    VOPA_LOG_INFO(log_, "Using high quality audio");
    settings.audioBitrate = 256000;

    protocolConnections_ = std::make_unique<SignalConnections>("RDSession protocol", guiRunner_);
    // Statistics reach the control on the GUI runner. The callback shares ownership of the
    // control, and each report replaces the text before it.
    protocolConnections_->ConnectAsync(protocol.statsVisualizer().OnVisInfo,
                                       [control = control_](const RtcStatsVisualizer::VisInfo& info) {
                                           control->statistics.Set({info.text});
                                       });
    ForwardFrames(protocol);
}

// Playback pulls its sound from the given client, which is why StopSession drops the playback
// before it tears the client down.
void RDSession::StartAudioPlayback(RDClientBase& protocol) {
    audioPlayback_ = std::make_unique<RDAudioPlaybackRtAudio>(log_, guiRunner_, std::string());
    // 3600 seconds, so one hour.
    if (preferences_.GetLowLatencyAudio()) audioPlayback_->stopDelay = TimeVal(3600, 0);
    if (!contact_->GetBool(kSupportsRtcV2)) audioPlayback_->maxChannels = 2;
    audioPlayback_->StartCheckingThread(protocol.GetAudioStreamPuller());
}

// Builds the chain once. On failure aggregator_ stays null and StartSession sets the status to
// ended, so callers need no return value from here.
void RDSession::EnsureTransportsInitialized() {
    if (aggregator_) return;
    EnsureMessagePump();
    const std::string host = contact_->GetTcpHostName();
    // A cloud connection finds its peer by id and not by host name, so the limit does not apply to
    // it. A name of exactly kMaxHostLength characters is accepted.
    if (contact_->GetInt(kConnectionTypeCode) != kCloudConnection && host.size() > TcpTransport::kMaxHostLength) {
        // Cut short, the name could reach another computer.
        VOPA_LOG_ERROR(log_, "Host name of {} characters is longer than {}", host.size(), TcpTransport::kMaxHostLength);
        // There is no session manager yet to report this failure, so the values that GetFailure
        // reads are set directly. OnSessionStateChanged leaves them alone as long as manager_ is
        // null.
        errorDomain_ = kTcpTransportId;
        transportError_ = kHostNameTooLongError;
        return;
    }
    // The chain is built on the pump's thread, where TearDownOnPump also deletes it. The GUI
    // thread waits meanwhile, so MakeChain can read the session's members.
    if (!pump_->pump().TryRunSync([this] { aggregator_ = MakeChain(); }))
        VOPA_LOG_ERROR(log_, "The session's pump did not build the transports");
}

// Picks one of three chains: the cloud chain for a cloud connection, plain TCP for a direct
// connection with a protocol other than Corran, and otherwise a direct chain on the rtc pump. Null
// means that no chain could be made.
std::unique_ptr<TransportAggregator> RDSession::MakeChain() {
    if (contact_->GetInt(kConnectionTypeCode) == kCloudConnection) {
        VOPA_LOG_INFO(log_, "Enabling high quality surround audio");
        if (server_) server_->audioDecoderCodecs = kSurroundAudioCodecs;
        CloudChainTarget target;
        target.connect = connect_;
        target.server = server_;
        target.peerId = contact_->GetString(kSorvelId);
        target.label = kServiceLabel;
        target.preConnectAuthCode = contact_->GetString(kPreConnectAuthCodeNonPersisted);
        target.useRtcV2 = contact_->GetBool(kSupportsRtcV2);
        target.macAddresses = MacAddressesOf(*contact_);
        target.online = contact_->GetBool(kIsOnline);
        return MakeCloudChain(log_, target, &pump_->pump());
    }
    if (contact_->GetInt(kProtocolTypeCode) != kCorranProtocol) {
        return MakeDirectTcpChain(log_, contact_->GetTcpHostName(), static_cast<uint16_t>(contact_->GetTcpPort()),
                                  MacAddressesOf(*contact_), pump_->pump().GetEventBase());
    }
    // The direct Corran chain runs on the pump's rtc side, which not each kind of pump provides.
    if (!pump_->rtcPump()) {
        VOPA_LOG_ERROR(log_, "A direct chain needs a pump with an rtc thread");
        return nullptr;
    }
    VOPA_LOG_INFO(log_, "Enabling high quality surround audio");
    DirectChainTarget target;
    target.host = contact_->GetTcpHostName();
    target.port = static_cast<uint16_t>(contact_->GetTcpPort());
    target.label = kServiceLabel;
    target.macAddresses = MacAddressesOf(*contact_);
    target.audioDecoderCodecs = kSurroundAudioCodecs;
    // A host's certificate is its own, issued by itself: trusted on first use,
    // then the only one accepted for this computer.
    const std::string pinned = HostCertificatePins(preferences_).Get(contact_->GetUniqueId());
    // Kept as a member because OnSessionStateChanged needs it later to tell a changed certificate
    // from other TLS failures.
    hostCertificatePinned_ = !pinned.empty();
    target.tls.hostName = target.host;
    target.tls.acceptSelfIssued = true;
    target.tls.pinnedCertificate = pinned;
    // Without a stored pin this is false and a self-issued certificate can pass; once one has been
    // stored, the next chain is built with true.
    target.tls.pinnedOnly = hostCertificatePinned_;
    // The wrapper brings the report back to the GUI runner, so the pin is not written from the
    // pump's thread.
    target.tls.certificateAccepted = connections_.Async([this](const std::string& der) {
        OnHostCertificateAccepted(der);
    });
    return MakeDirectChain(log_, target, pump_->rtcPump());
}

void RDSession::OnHostCertificateAccepted(const std::string& der) {
    HostCertificatePins pins(preferences_);
    // A pin that is already stored is never overwritten here. The check is repeated at this point
    // because the callback was queued and one may have been stored since the chain was built.
    if (!pins.Get(contact_->GetUniqueId()).empty()) return;
    VOPA_LOG_INFO(log_, "Trusting this computer's certificate from now on");
    pins.Store(contact_->GetUniqueId(), der);
}

// The order matters: the client and the chain both need the pump, and the manager needs all three.
// Without a client the start ends with a log entry, and without a chain the status becomes ended,
// where GetFailure can tell the reason if one was recorded.
void RDSession::StartSession() {
    EnsureMessagePump();
    EnsureProtocolInitialized();
    EnsureTransportsInitialized();
    if (!protocol_) {
        VOPA_LOG_ERROR(log_, "No session protocol for protocol type {}", contact_->GetInt(kProtocolTypeCode));
        return;
    }
    if (!aggregator_) {
        control_->status.Set(SessionControl::Status::kEnded);
        return;
    }
    manager_ = std::make_unique<SessionManager>(log_);
    // This is a raw pointer to events_, which TearDownOnPump clears before the client is deleted.
    protocol_->callbacks = events_.get();
    protocolConnections_->ConnectSameThread(protocol_->audioListsChanged,
                                            [events = events_] { events->OnAudioListsChanged(); });
    protocolConnections_->ConnectSameThread(protocol_->mediaStreamsChanged,
                                            [events = events_] { events->OnMediaStreamsChanged(); });
    SessionManager* manager = manager_.get();
    MessagePump* pump = &pump_->pump();
    // The task takes raw pointers so that it reads no session member from the pump's thread. The
    // objects behind them are normally deleted in TearDownOnPump, on that same thread.
    pump->RunAsync([manager, protocol = protocol_.get(), chain = aggregator_.get(), pump, events = events_.get()] {
        manager->Init(protocol, chain, pump, events);
        manager->Connect();
    });
}

// Resets what the GUI sees first, then cuts the subscriptions and the playback loose from the
// client, and only then deletes the objects on the pump. It also works when nothing was started,
// since each step accepts a null member.
void RDSession::StopSession() {
    control_->Reset();
    errorCode_ = errorSubcode_ = errorDomain_ = transportError_ = 0;
    errorText_.clear();
    scale_ = 1.0;
    reconnectNow_ = false;
    CreateKeyMapper();
    protocolConnections_.reset();
    audioPlayback_.reset();
    if (pump_) {
        // Stop runs the teardown on the pump's own thread. A false result means that it did not
        // run, and the resets further down then delete the objects on this thread instead.
        const bool tornDown = pump_->Stop([this] { TearDownOnPump(); });
        if (!tornDown) VOPA_LOG_ERROR(log_, "The session's pump had stopped before its teardown");
        // What the pump reported before it stopped is still queued for us.
        ++staleReportBarriers_;
        connections_.Async([this] { --staleReportBarriers_; })();
    }
    // After a normal teardown these three are already null. The pump goes after them because they
    // were built to run on it.
    manager_.reset();
    aggregator_.reset();
    protocol_.reset();
    pump_.reset();
    menuModel_.reset();
}

// The client's callbacks are cleared first, so it reports nothing more through them. The manager
// disconnects while the chain and client still exist, because it was given raw pointers to both in
// StartSession, and for the same reason it is deleted before them.
void RDSession::TearDownOnPump() {
    if (protocol_) protocol_->callbacks = nullptr;
    if (manager_) manager_->Disconnect();
    manager_.reset();
    aggregator_.reset();
    protocol_.reset();
}

// Records the failure before it sets the status, so that whoever reacts to the status and asks
// GetErrorMessage gets the matching error.
void RDSession::OnSessionStateChanged(_SessionState state) {
    if (manager_) {
        // Each report reads the manager's code anew and translates it again below. Comparing with
        // the value from before lets the log entry appear once when two reports in a row carry the
        // same rejection.
        const int32_t previousError = transportError_;
        errorDomain_ = manager_->GetFailingTransportId();
        transportError_ = manager_->GetErrorCode();
        // Held to its pin, the TLS step refuses nothing but another certificate.
        if (hostCertificatePinned_ && errorDomain_ == kSslTransportId &&
            transportError_ == SslTransport::kCertificateRejectedError) {
            transportError_ = kHostIdentityChangedError;
            if (previousError != transportError_)
                VOPA_LOG_ERROR(log_, "The computer presented another certificate than the one it was first trusted with");
        }
    }
    SessionControl::Status status;
    switch (state) {
        case kSessionConnected:
            VOPA_LOG_INFO(log_, "Session Connected");
            // With interactive authentication a connected transport is not yet a usable session,
            // so the status says that it still waits.
            status = UsesInteractiveAuth() ? SessionControl::Status::kAwaitingInteractiveAuth
                                           : SessionControl::Status::kConnected;
            break;
        case kSessionConnecting:
            VOPA_LOG_INFO(log_, "Session connecting");
            status = SessionControl::Status::kConnecting;
            break;
        case kSessionEnded:
            VOPA_LOG_INFO(log_, "Session Ended");
            status = SessionControl::Status::kEnded;
            break;
        // Other states leave the status as it was, though the error values above have been
        // refreshed.
        default:
            return;
    }
    control_->status.Set(status);
}

int32_t RDSession::GetErrorMessage(std::string& title, std::string& message) const {
    return DescribeSessionFailure(GetFailure(), title, message);
}

void RDSession::Disconnect() {
    if (manager_) manager_->Disconnect();
}

// Combines the contact's present values with the errors recorded so far, so the result is a
// snapshot that later reports do not change.
SessionFailure RDSession::GetFailure() const {
    SessionFailure failure;
    failure.protocolTypeCode = contact_->GetInt(kProtocolTypeCode);
    failure.osTypeCode = contact_->GetInt(kOSTypeCode);
    failure.fullUserName = contact_->GetFullUsername();
    failure.errorCode = errorCode_;
    failure.errorSubcode = errorSubcode_;
    failure.errorDomain = errorDomain_;
    failure.transportError = transportError_;
    failure.reconnectNow = reconnectNow_;
    return failure;
}

// True also means that protocol_ is not null. The senders and the monitor methods rely on this and
// use the client without a check of their own.
bool RDSession::IsConnected() const { return manager_ && protocol_ && manager_->GetState() == kSessionConnected; }

// The key mapper's output ends here as well, so observe mode and a missing connection stop mapped
// keys in the same place as direct ones.
void RDSession::SendKeyEvent(uint32_t remoteKeyCode, uint32_t action) {
    if (!IsConnected()) {
        VOPA_LOG_DEBUG(keyLog_, "Ignoring key event");
    } else if (control_->observeMode.Get()) {
        VOPA_LOG_DEBUG(log_, kObserveModeDrop);
    } else {
        protocol_->SendKey(remoteKeyCode, action);
    }
}

void RDSession::SendKeyboardLockState(int32_t /*lockKind*/, uint32_t state) {
    if (!IsConnected()) return;
    if (control_->observeMode.Get()) {
        VOPA_LOG_DEBUG(log_, kObserveModeDrop);
        return;
    }
    VOPA_LOG_DEBUG(keyLog_, "Sending keyboard lock state: Mask {:#x}, State: {:#x}", 1u, state);
    protocol_->SyncKeyLockStates(1, state);
}

void RDSession::SendMouseEvent(const double point[2], uint16_t buttons, const RDDirectionalInfo& info) {
    // The mapper learns of the buttons before the checks below, so its view of them stays current
    // even when the event is not sent.
    control_->keyMapper->OnMouseButtonsChanged(buttons);
    if (!IsConnected()) return;
    if (control_->observeMode.Get()) {
        VOPA_LOG_DEBUG(log_, kObserveModeDrop);
        return;
    }
    // With a scale of 1.5, the window point 300,150 becomes 200,100 on the remote side. The scale
    // must not be zero.
    const double remote[2] = {point[0] / scale_, point[1] / scale_};
    static_cast<RDClientBase&>(*protocol_).SendMouseEvent(remote, buttons, info);
}

// Pending timers go first because their tasks hold a reference to the old mapper, and the old
// subscriptions go before the mapper they belong to is replaced.
void RDSession::CreateKeyMapper() {
    keyTimers_.clear();
    keyMapperConnections_ = std::make_unique<SignalConnections>("RDSession key mapper", guiRunner_);
    control_->keyMapper = std::make_shared<KeyMapper>();
    keyMapperConnections_->ConnectSameThread(control_->keyMapper->SignalKeyEvent,
                                             [this](KeyMapper&, const KeyMapper::KeyEvent& event) {
                                                 SendKeyEvent(static_cast<uint32_t>(event.rdk),
                                                              event.down ? kRDKeyPress : kRDKeyRelease);
                                             });
    keyMapperConnections_->ConnectSameThread(
        control_->keyMapper->SignalTimerInfo,
        [this](KeyMapper& mapper, KeyMapper::TimerInfo& info) { OnScheduleTimer(mapper, info); });
}

// Starts or cancels a timer for the mapper. The address of the runner serves as the id, which is
// unique among pending timers, and is written back into info so that the mapper can name it when
// it cancels.
void RDSession::OnScheduleTimer(KeyMapper& mapper, KeyMapper::TimerInfo& info) {
    if (!info.schedule) {
        keyTimers_.erase(info.timerId);
        return;
    }
    auto runner = std::make_unique<TrackedRunner>(guiRunner_);
    const KeyMapper::TimerId id = runner.get();
    info.timerId = id;
    // TimeVal wants whole seconds and the rest in microseconds: 1500 ms becomes 1 and 500000.
    runner->RunAsync(
        [this, &mapper, id] {
            // The runner goes once its one task has run.
            const auto done = keyTimers_.extract(id);
            // The entry has already left the map, so the mapper can schedule a new timer from this
            // call, while done keeps the running task's runner alive until the end.
            mapper.OnTimerExpired(id);
        },
        TimeVal(info.delayMs / 1000, (info.delayMs % 1000) * 1000));
    // The entry is in place before the task can look for it, as the task waits for the GUI thread
    // that is running this method.
    keyTimers_[id] = std::move(runner);
}

void RDSession::ReloadKeyMapper() {
    VOPA_LOG_DEBUG(mapperLog_, "Reloading key mapper");
    KeyMapper& mapper = *control_->keyMapper;
    // Without clearing first, each change of the profiles would add a second set of extensions to
    // the old one.
    mapper.ClearExtensions();
    for (auto& extension : MakeKeyMapperExtensions(GetInputProfile())) mapper.AddExtension(std::move(extension));
}

// The remote system's own report of its OS counts only while connected; before that the choice
// rests on the contact and the profiles. When no profile fits, an empty one is returned.
client::InputProfile RDSession::GetInputProfile() const {
    std::optional<int32_t> reportedOsType;
    if (IsConnected()) reportedOsType = static_cast<int32_t>(protocol_->GetRemoteServerInfo().osKind);
    const client::InputProfile* profile = ChooseInputProfile(profiles_.profiles(), *contact_, reportedOsType);
    return profile ? *profile : client::InputProfile();
}

void RDSession::OnContactChanged(const std::string& key) {
    if (key == kIsOnline) {
        // Coming online matters only to a cloud session that has a chain but no connection yet.
        // Ending the current attempt at once spares the wait for it to fail.
        if (contact_->GetInt(kConnectionTypeCode) == kCloudConnection && contact_->GetBool(kIsOnline) && aggregator_ &&
            !IsConnected()) {
            VOPA_LOG_INFO(log_, "Contact is online. Reconnecting immediately.");
            // Set before the disconnect, so that GetFailure carries it when the ended state is
            // handled. It stays set until StopSession.
            reconnectNow_ = true;
            if (manager_) manager_->Disconnect();
        }
    } else if (key == kChangeResolution && protocol_) {
        if (contact_->GetBool(kChangeResolution)) {
            protocol_->SetMonitorLayout(monitorLayout_);
        } else {
            protocol_->SelectDisplay();
        }
    }
}

std::string RDSession::GetSelectedMonitorID() const {
    const std::string id = control_->selectedMonitorId.Get();
    // An empty id stands for all monitors, the same form in which SelectMonitor passes that choice
    // on.
    return id.empty() ? kAllMonitors : id;
}

// Turns the request into a display id or an empty string for all. "primary" gives the primary
// display's id, a listed id gives itself, and an id that is no longer listed falls back to the
// primary. If no display is marked primary, the last case gives all monitors.
void RDSession::SelectMonitor(const std::string& monitorId) {
    if (!IsConnected()) return;
    std::string resolved;
    if (monitorId != kAllMonitors) {
        const std::vector<MonitorInfo> displays = control_->monitors.Get().current;
        const auto primary = std::find_if(displays.begin(), displays.end(), [](const MonitorInfo& m) { return m.Primary; });
        if (primary != displays.end()) resolved = primary->ID;
        const bool listed = std::any_of(displays.begin(), displays.end(),
                                        [&](const MonitorInfo& m) { return m.ID == monitorId; });
        if (monitorId != kPrimaryMonitor && listed) resolved = monitorId;
    }
    protocol_->SetCapturedDisplay(resolved);
    // The resolved value is saved, so a choice of "primary" is kept as that display's id and "all"
    // as an empty string.
    contact_->SetString(kSelectedDisplayId, resolved);
}

// Steps through the displays in list order and does nothing with fewer than two. Unlike
// SelectMonitor, it does not write the choice to the contact.
void RDSession::SelectNextMonitor() {
    if (!IsConnected()) return;
    const std::vector<MonitorInfo> displays = control_->monitors.Get().current;
    if (displays.size() < 2) return;
    const std::string current = protocol_->GetSelectedDisplayId();
    const auto found =
        std::find_if(displays.begin(), displays.end(), [&](const MonitorInfo& m) { return m.ID == current; });
    // With three displays, index 2 leads to (2 + 1) % 3 = 0. A current id that is not in the list
    // also leads to the first display.
    const size_t next = found == displays.end() ? 0 : (static_cast<size_t>(found - displays.begin()) + 1) % displays.size();
    protocol_->SetCapturedDisplay(displays[next].ID);
}

}  // namespace vopa
