/*
 * Drives one WebRTC connection from the exchange of descriptions and candidates to media and
 * statistics, and turns the library's callbacks into signals. Init builds the observers, the
 * network thread and the library connection; after that ConnectToPeer sends an offer, or
 * ProcessPeerMessage answers one. Either way the created description is rewritten, sent to the
 * peer and applied, and remote tracks are reported once a description has been set. If the library
 * connection cannot be created, connection_ stays null, which calls such as ConnectToPeer and
 * AddStreams check. Close takes effect once, whether a timer, the peer or a failure asks for it.
 */
#include "peer/rtcv1/peer_connection.h"

#include <mutex>
#include <utility>

#include "api/create_peerconnection_factory.h"
#include "api/jsep.h"
#include "api/transport/bitrate_settings.h"
#include "base/logging/log.h"
#include "base/rtc/thread_runner_rtc.h"
#include "base/strings/string_util.h"
#include "media/audio/rtc_audio_module.h"
#include "media/bitmap_picture_holder.h"
#include "p2p/base/basic_packet_socket_factory.h"
#include "pc/session_description.h"
#include "peer/identity_pem.h"
#include "peer/rtcv1/audio_packet_notifier.h"
#include "peer/rtcv1/peer_connection_video_factories.h"
#include "peer/peer_payload.h"
#include "peer/rtcv1/video_source_track_source.h"
#include "platform/rtc/audio_codecs.h"
#include "rtc_base/rtc_certificate.h"

namespace vopa {
namespace {

// The video bitrates of every connection made from now on, in bits per second.
struct VideoBitrates {
    std::mutex mutex;
    int32_t start = 5000000;
    int32_t minimum = 250000;
    int32_t maximum = 20000000;

    // Created on first use and never deleted, so a connection that still runs during process
    // shutdown can read it.
    static VideoBitrates& Instance() {
        static auto* bitrates = new VideoBitrates;
        return *bitrates;
    }
};

// Returns null for a number outside the table, which makes OnIceGatheringChange leave out its
// line. The order must follow the library's enum.
const char* IceGatheringName(int state) {
    static const char* const kNames[] = {"New", "Gathering", "Complete"};
    return state >= 0 && state <= 2 ? kNames[state] : nullptr;
}

}  // namespace

// Drops frames whose buffer is not native, since only a buffer that also implements
// BitmapPictureHolder has a picture to hand on. The local reference keeps the buffer, and so the
// picture, alive while frames is called.
void PeerConnection::VideoRenderer::OnFrame(const webrtc::VideoFrame& frame) {
    rtc::scoped_refptr<webrtc::VideoFrameBuffer> buffer = frame.video_frame_buffer();
    if (buffer->type() != webrtc::VideoFrameBuffer::Type::kNative) return;
    // The media pipeline's decoders hand their pictures in buffers of their own.
    const auto* holder = dynamic_cast<const BitmapPictureHolder*>(buffer.get());
    if (holder) frames(holder->picture());
}

void PeerConnection::CreateSessionDescriptionObserverCallbacks::OnSuccess(
    webrtc::SessionDescriptionInterface* description) {
    // The library gives ownership with the raw pointer. Wrapped here, the description is freed on
    // return unless a listener moves it out.
    std::unique_ptr<webrtc::SessionDescriptionInterface> owned(description);
    Success(owned);
}

void PeerConnection::IdentityGeneratorCallbacks::GenerateCertificateAsync(const rtc::KeyParams&,
                                                                          const absl::optional<uint64_t>&,
                                                                          Callback callback) {
    // The callback can only be moved, while the answer passes through a signal and into a queued
    // task, which need something that can be copied; hence the shared pointer. Key type and expiry
    // are ignored, because the certificate comes from the identity given to Init.
    const Answer answer = std::make_shared<Callback>(std::move(callback));
    Request(answer);
}

PeerConnection::PeerConnection(ThreadRunner* timerRunner) : timerRunner_(timerRunner) {}

// The order matters. Own subscriptions go first, so the observers no longer call into an object
// that is being taken apart; sinks leave their tracks before the renderers are deleted; and the
// library connection and factory are released before the audio module and the network objects they
// use.
PeerConnection::~PeerConnection() {
    // The log is null if Init never ran.
    if (log_) VOPA_LOG_DEBUG(log_, "Destroying");
    connections_.DisconnectAll(false);
    ForgetRemoteStreams();
    streams_.clear();
    localVideos_.clear();
    localStreams_.clear();
    connection_ = nullptr;
    factory_ = nullptr;
    renderers_.clear();
    audioModule_ = nullptr;
    statsObserver_ = nullptr;
    createDescriptionObserver_ = nullptr;
    setDescriptionObserver_ = nullptr;
    if (networkThread_) {
        // Both were created on the network thread around its socket server, so they are destroyed
        // there, before the thread stops.
        networkThread_->BlockingCall([this] {
            networkManager_.reset();
            socketFactory_.reset();
        });
        networkThread_->Stop();
    }
}

// Must run on the signalling thread: the current thread's runner becomes the home of signals and
// callbacks, and the same thread is given to the library for signalling. Runners and observers are
// set up before CreateLibraryConnection, because creating the connection can already ask for the
// certificate and so reach OnIdentityRequest.
void PeerConnection::Init(const std::shared_ptr<LogComponent>& parentLog, rtc::Thread* workerThread,
                          const std::string& certificate, const std::string& privateKey,
                          const std::vector<RtcIceServer>& iceServers,
                          rtc::scoped_refptr<PortAllocatorFactory> allocatorFactory, const std::string& connectionId,
                          const std::string& authCode, int32_t iceTransportsMode) {
    log_ = parentLog->CreateChild("pc");
    certificate_ = certificate;
    privateKey_ = privateKey;
    connectionId_ = connectionId;
    authCode_ = authCode;
    threadRunner_ = ThreadRunnerRtc::Current();
    connections_.SetRunner(threadRunner_);
    callbackRunner_.SetRunner(threadRunner_);
    // Without a timer runner of their own, timeouts share the connection's thread.
    timeoutRunner_.SetRunner(timerRunner_ ? timerRunner_ : threadRunner_);
    allocatorFactory_ = allocatorFactory ? std::move(allocatorFactory)
                                         : rtc::make_ref_counted<PortAllocatorFactory>();

    audioModule_ = rtc::make_ref_counted<RtcAudioModule>(log_);
    statsObserver_ = rtc::make_ref_counted<StatsObserverCallbacks>();
    connections_.ConnectSameThread(statsObserver_->Reports,
                                   [this](const webrtc::StatsReports& reports) { OnStatsComplete(reports); });
    setDescriptionObserver_ = rtc::make_ref_counted<SetSessionDescriptionObserverCallbacks>();
    connections_.ConnectSameThread(setDescriptionObserver_->Success, [this] { OnSetSessionDescriptionSuccess(); });
    connections_.ConnectSameThread(setDescriptionObserver_->Failure,
                                   [this](const std::string& error) { OnSetSessionDescriptionFailure(error); });
    createDescriptionObserver_ = rtc::make_ref_counted<CreateSessionDescriptionObserverCallbacks>();
    connections_.ConnectSameThread(createDescriptionObserver_->Success,
                                   [this](std::unique_ptr<webrtc::SessionDescriptionInterface>& description) {
                                       OnCreateSessionDescriptionSuccess(description);
                                   });
    connections_.ConnectSameThread(createDescriptionObserver_->Failure,
                                   [this](const std::string& error) { OnCreateSessionDescriptionFailure(error); });
    CreateLibraryConnection(iceServers, iceTransportsMode, workerThread);
}

// Builds the codec factories, the network thread, the library factory and finally the connection,
// each needing the ones before it. A failure on the way returns early and leaves connection_ null;
// AddStreams then returns false and the data channel calls return null.
void PeerConnection::CreateLibraryConnection(const std::vector<RtcIceServer>& iceServers, int32_t iceTransportsMode,
                                             rtc::Thread* workerThread) {
    webrtc::PeerConnectionInterface::RTCConfiguration configuration;
    // The mode must already be a number of the library's own enum; it is cast, not translated.
    configuration.type = static_cast<webrtc::PeerConnectionInterface::IceTransportsType>(iceTransportsMode);
    for (const RtcIceServer& server : iceServers) {
        webrtc::PeerConnectionInterface::IceServer libraryServer;
        libraryServer.uri = server.url;
        libraryServer.username = server.username;
        libraryServer.password = server.credential;
        configuration.servers.push_back(std::move(libraryServer));
    }

    auto encoderFactory = std::make_unique<PeerConnectionVideoEncoderFactory>(log_);
    auto decoderFactory = std::make_unique<PeerConnectionVideoDecoderFactory>(log_);
    // Plain pointers are kept because ownership moves to the library factory below; they are valid
    // only as long as the library keeps the two objects.
    videoEncoderFactory_ = encoderFactory.get();
    videoDecoderFactory_ = decoderFactory.get();
    connections_.ConnectSameThread(
        videoEncoderFactory_->Create,
        [this](webrtc::VideoCodecType type, std::unique_ptr<webrtc::VideoEncoder>& encoder) {
            VideoEncoderRequested(type, encoder);
        });
    connections_.ConnectSameThread(
        videoDecoderFactory_->Create,
        [this](webrtc::VideoCodecType type, std::unique_ptr<webrtc::VideoDecoder>& decoder) {
            VideoDecoderRequested(type, decoder);
        });

    networkThread_ = rtc::Thread::CreateWithSocketServer();
    networkThread_->SetName("vopa_pc_network", nullptr);
    if (!networkThread_->Start()) return;
    // The library lets a signalling thread call only into its own
    // connections' threads.
    rtc::Thread::Current()->AllowInvokesToThread(networkThread_.get());
    std::unique_ptr<cricket::PortAllocator> allocator;
    // Sockets belong to the network thread, so everything around its socket server is created
    // there. The call blocks, which lets the lambda fill the local allocator by reference.
    networkThread_->BlockingCall([&] {
        socketFactory_ = std::make_unique<rtc::BasicPacketSocketFactory>(networkThread_->socketserver());
        networkManager_ = allocatorFactory_->CreateNetworkManager(networkThread_->socketserver());
        allocator = allocatorFactory_->CreatePortAllocator(networkManager_.get(), socketFactory_.get());
    });

    // Our own codec lists: the library's built-in ones lack Opus here.
    factory_ = webrtc::CreatePeerConnectionFactory(
        networkThread_.get(), workerThread, rtc::Thread::Current(), audioModule_,
        platform::MakeAudioEncoderFactory(), platform::MakeAudioDecoderFactory(),
        std::move(encoderFactory), std::move(decoderFactory), nullptr, nullptr);
    if (!factory_) return;
    webrtc::PeerConnectionFactoryInterface::Options options;
    options.network_ignore_mask = allocatorFactory_->NetworkIgnoreMask();
    factory_->SetOptions(options);

    // This object is the connection's observer, so the connection has to be released before the
    // object is gone.
    webrtc::PeerConnectionDependencies dependencies(this);
    dependencies.allocator = std::move(allocator);
    auto identityService = std::make_unique<IdentityGeneratorCallbacks>();
    identityService_ = identityService.get();
    // Subscribed before the service is moved away, so that a request made while the connection is
    // being created is heard.
    connections_.ConnectSameThread(identityService_->Request, [this](const IdentityGeneratorCallbacks::Answer& answer) {
        OnIdentityRequest(answer);
    });
    dependencies.cert_generator = std::move(identityService);
    auto created = factory_->CreatePeerConnectionOrError(configuration, std::move(dependencies));
    if (!created.ok()) {
        VOPA_LOG_ERROR(log_, "Could not create peer connection: {}", created.error().message());
        return;
    }
    connection_ = created.MoveValue();
    // Bitrates that were set before the connection existed take effect here.
    ApplyBitrates();
}

// Answers the library's wait for a certificate with one made from the identity's PEM forms. When
// either part cannot be read, or the pair does not parse, the answer is a null certificate, so the
// request still ends instead of hanging. The work runs as a task, after the request has returned.
void PeerConnection::OnIdentityRequest(const IdentityGeneratorCallbacks::Answer& answer) {
    callbackRunner_.RunAsync([this, answer] {
        // The identity's key may be of any type: RSA from the Connect
        // identity, EC from elsewhere.
        const std::optional<std::string> certificatePem = CertificatePem(certificate_);
        const std::optional<std::string> keyPem = PrivateKeyPem(privateKey_);
        rtc::scoped_refptr<rtc::RTCCertificate> certificate;
        if (certificatePem && keyPem) {
            certificate = rtc::RTCCertificate::FromPEM(rtc::RTCCertificatePEM(*keyPem, *certificatePem));
        }
        if (!certificate) VOPA_LOG_ERROR(log_, "The identity certificate does not parse");
        // The callback may run once only, so it is called as an rvalue.
        std::move (*answer)(std::move(certificate));
    });
}

// Copies the shared values under the lock and calls the library after releasing it, so the mutex
// is not held while the library works. Without a connection nothing is applied, and the values
// wait for the next one that is made.
void PeerConnection::ApplyBitrates() {
    auto& bitrates = VideoBitrates::Instance();
    webrtc::BitrateSettings settings;
    {
        std::lock_guard lock(bitrates.mutex);
        settings.start_bitrate_bps = bitrates.start;
        settings.min_bitrate_bps = bitrates.minimum;
        settings.max_bitrate_bps = bitrates.maximum;
    }
    if (connection_) connection_->SetBitrate(settings);
}

// An empty argument keeps the shared value. Starting from the defaults, a call with only start
// given as 8000000 leaves minimum at 250000 and maximum at 20000000. Only this connection is
// updated at once; another one reads the values when it next applies them.
void PeerConnection::SetBitrates(std::optional<int32_t> start, std::optional<int32_t> minimum,
                                 std::optional<int32_t> maximum) {
    auto& bitrates = VideoBitrates::Instance();
    {
        std::lock_guard lock(bitrates.mutex);
        if (start) bitrates.start = *start;
        if (minimum) bitrates.minimum = *minimum;
        if (maximum) bitrates.maximum = *maximum;
    }
    ApplyBitrates();
}

// Returns null when there is no connection or the library refuses the channel. The stream is also
// kept in streams_, which lets Close reach it and OwnsStream recognise it.
rtc::scoped_refptr<ConnectStreamInterface> PeerConnection::CreateDataChannelStreamWithConfig(
    const std::string& label, const webrtc::DataChannelInit& config) {
    if (!connection_) return nullptr;
    auto created = connection_->CreateDataChannelOrError(label, &config);
    if (!created.ok()) return nullptr;
    auto stream = rtc::make_ref_counted<DataChannelStreamInterface>(created.MoveValue(), label, log_);
    streams_.push_back(stream);
    return stream;
}

rtc::scoped_refptr<ConnectStreamInterface> PeerConnection::CreateDataChannelStream(const std::string& label) {
    webrtc::DataChannelInit config;
    config.reliable = true;
    config.ordered = true;
    return CreateDataChannelStreamWithConfig(label, config);
}

bool PeerConnection::OwnsStream(const rtc::scoped_refptr<ConnectStreamInterface>& stream) {
    for (const auto& own : streams_) {
        // Both sides have to be pointers to the same base: in a class with several bases, the
        // address of one object can differ by type.
        if (static_cast<ConnectStreamInterface*>(own.get()) == stream.get()) return true;
    }
    return false;
}

void PeerConnection::SetAudioOutput(const std::shared_ptr<RDClientAudioStreamPuller>& output,
                                    const TimeVal& silenceTimeout) {
    audioModule_->SetAudioOutput(output);
    // A zero timeout means that the module keeps its present threshold.
    if (silenceTimeout != TimeVal{}) audioModule_->SetSilenceThreshold(silenceTimeout);
}

void PeerConnection::OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) {
    const std::string label = channel->label();
    VOPA_LOG_INFO(log_, "DataChannel added: {}", label);
    // Created here rather than in the task below: the stream registers as observer at once, so
    // messages that arrive before IncomingStream runs wait in its read buffer.
    auto stream = rtc::make_ref_counted<DataChannelStreamInterface>(channel, label, log_);
    streams_.push_back(stream);
    callbackRunner_.RunAsync([this, stream, channel, label] { IncomingStream(stream, label); });
}

// Signalling

std::string PeerConnection::RewriteSdp(const std::string& sdp, uint32_t audioBitrate) {
    std::vector<std::string> lines = SplitString(sdp, "\r\n");
    // Matching is by substring and drops whole lines. In SDP a media section without any direction
    // line means sendrecv, so dropping a=sendonly makes such a section two-way.
    RemoveLinesContaining(lines, "goog-remb");
    RemoveLinesContaining(lines, "a=sendonly");
    for (std::string& line : lines) {
        // Parameters are separated by ";", as the format line's parsers expect.
        // No maxptime: below 20 ms libwebrtc's Opus encoder reports no frame
        // length range, and its audio sender aborts without one.
        if (line.find("fmtp:111") != std::string::npos) {
            // With an audio bitrate of 64000, "a=fmtp:111 minptime=10" becomes "a=fmtp:111
            // minptime=10;stereo=1;ptime=10;maxaveragebitrate=64000".
            line += ";stereo=1;ptime=10;maxaveragebitrate=" + std::to_string(audioBitrate);
        }
    }
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += "\r\n";
        joined += lines[i];
    }
    return joined;
}

void PeerConnection::RemoveLinesContaining(std::vector<std::string>& lines, const std::string& text) {
    std::erase_if(lines, [&text](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Splits into whole seconds and microseconds: 2500 becomes 2 seconds and 500000 microseconds.
TimeVal PeerConnection::Delay(uint32_t milliseconds) {
    return {static_cast<int64_t>(milliseconds / 1000), static_cast<int32_t>((milliseconds % 1000) * 1000)};
}

// Adds a timer without touching one that already runs, so a caller cancels first when the new
// limit is to replace the old. Close acts once, so a timer that fires after it does nothing.
void PeerConnection::ArmCloseTimer(const TimeVal& delay, CloseReason reason) {
    timeoutRunner_.RunAsync([this, reason] { Close(reason); }, delay);
}

// Needs connection_ to be set, which ConnectToPeer and OnRenegotiationNeeded check first. The
// result comes later through createDescriptionObserver_.
void PeerConnection::CreateOffer() {
    connection_->CreateOffer(createDescriptionObserver_.get(),
                             webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
}

void PeerConnection::ConnectToPeer(const std::string& peerId) {
    peerId_ = peerId;
    VOPA_LOG_DEBUG(log_, "PeerConnection: Connecting to peer: {}", peerId);
    if (!connection_) return;
    CreateOffer();
    CancelCloseTimers();
    // From here on Close tells the peer, even if no answer has come yet.
    peerKnown_ = true;
    // A remote description cancels this timer and, if it is the first, starts the connect timeout
    // instead.
    ArmCloseTimer(connectTimeout_, connect::PeerConnectionCloseMesg::CLOSE_REASON_ANSWER_TIMEOUT);
}

const char* PeerConnection::SignalingName() const {
    return connection_ ? SignalingStateName(connection_->signaling_state()) : "Unknown";
}

// Rewrites the created description, parses the new text, sends it to the peer and applies it
// locally. If the text does not parse, the connection closes and no description is sent. The full
// text is logged at the Sensitive level only.
void PeerConnection::OnCreateSessionDescriptionSuccess(
    std::unique_ptr<webrtc::SessionDescriptionInterface>& created) {
    VOPA_LOG_DEBUG(log_, "CreateSessionDescriptionObserver - Success");
    VOPA_LOG_DEBUG(log_, "Signaling State is: {}", SignalingName());
    std::string sdp;
    created->ToString(&sdp);
    const std::string rewritten = RewriteSdp(sdp, audioBitrate_);
    // The peer gets the description this side applies, so both agree on it.
    webrtc::SdpParseError error;
    std::unique_ptr<webrtc::SessionDescriptionInterface> description =
        webrtc::CreateSessionDescription(created->GetType(), rewritten, &error);
    if (!description) {
        VOPA_LOG_ERROR(log_, "Could not mutate session description: {}", error.description);
        VOPA_LOG(log_, LogLevel::Sensitive, "Could not mutate: {} - {}", rewritten, error.description);
        Close(connect::PeerConnectionCloseMesg::CLOSE_REASON_CREATE_DESCRIPTION_FAILED);
        return;
    }
    connect::PeerConnectionMesg message;
    message.mutable_session_description()->set_sdp_type(created->type());
    message.mutable_session_description()->set_sdp(rewritten);
    // Sent before it is applied: applying starts the gathering of candidates, and their signals
    // have to follow the description they belong to.
    SendPeerSignal(remoteDescriptionSeen_ ? kPeerSignalAnswer : kPeerSignalOffer, message);
    VOPA_LOG(log_, LogLevel::Sensitive, "Sending Session Description: {}", rewritten);
    // The library takes ownership of the released pointer and reports through the observer that
    // SetRemoteDescription uses as well.
    connection_->SetLocalDescription(setDescriptionObserver_.get(), description.release());
}

void PeerConnection::OnCreateSessionDescriptionFailure(const std::string& error) {
    VOPA_LOG_ERROR(log_, "CSD Failure: {}", error);
    // Closing the library connection fails its pending requests through
    // this same observer, which must not be called again from inside its
    // own callback: the close follows once the callback has returned.
    callbackRunner_.RunAsync(
        [this] { Close(connect::PeerConnectionCloseMesg::CLOSE_REASON_CREATE_DESCRIPTION_FAILED); });
}

// Runs for local and remote descriptions alike, as both use this observer; tracks that were
// reported before are skipped by their flag.
void PeerConnection::OnSetSessionDescriptionSuccess() {
    VOPA_LOG_DEBUG(log_, "SetSessionDescriptionObserver::OnSuccess");
    VOPA_LOG_DEBUG(log_, "Signaling State is: {}", SignalingName());
    ReportNewRemoteStreams();
}

void PeerConnection::OnSetSessionDescriptionFailure(const std::string& error) {
    VOPA_LOG_ERROR(log_, "Local Session description failured: {}", error);
}

void PeerConnection::SendPeerSignal(PeerSignalType type, const connect::PeerConnectionMesg& message) {
    PeerSignal(type, peerId_, WritePeerPayload(message));
}

// Handles one payload from the peer, which may hold a description, a close and a candidate, taken
// in that order. An unreadable payload ends the connection, while a description that does not
// parse only ends the handling of this message.
void PeerConnection::ProcessPeerMessage(const std::string& peerId, const std::string& data) {
    const std::optional<connect::PeerConnectionMesg> message = ReadPeerPayload(data);
    if (!message) {
        VOPA_LOG_ERROR(log_, "Could not parse remote peer message");
        Close(connect::PeerConnectionCloseMesg::CLOSE_REASON_BAD_PEER_MESSAGE);
        return;
    }
    if (closing_ || !connection_) return;
    if (message->has_session_description()) {
        peerId_ = peerId;
        webrtc::SdpParseError error;
        const auto& description = message->session_description();
        const absl::optional<webrtc::SdpType> type = webrtc::SdpTypeFromString(description.sdp_type());
        // An unknown type text gives no type and is treated like a description that does not
        // parse.
        std::unique_ptr<webrtc::SessionDescriptionInterface> parsed =
            type ? webrtc::CreateSessionDescription(*type, description.sdp(), &error) : nullptr;
        if (!parsed) {
            VOPA_LOG_ERROR(log_, "Could not parse received session description message");
            return;
        }
        VOPA_LOG(log_, LogLevel::Sensitive, "PeerConnection: Got SDP from peer - {}:{}", description.sdp_type(),
                 description.sdp());
        // The library works through descriptions and answers in the order they are asked for, so
        // CreateAnswer below need not wait for this result.
        connection_->SetRemoteDescription(setDescriptionObserver_.get(), parsed.release());
        CancelCloseTimers();
        // Only the first description starts the connect timeout; a later one renegotiates a
        // connection whose setup has already begun.
        if (!remoteDescriptionSeen_) {
            ArmCloseTimer(Delay(connectedTimeoutMs_), connect::PeerConnectionCloseMesg::CLOSE_REASON_CONNECT_TIMEOUT);
        }
        remoteDescriptionSeen_ = true;
        peerKnown_ = true;
        if (description.sdp_type() == "offer") {
            connection_->CreateAnswer(createDescriptionObserver_.get(),
                                      webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
        }
    }
    if (message->has_close()) {
        VOPA_LOG_INFO(log_, "Got close message from remote: Reason: {}", static_cast<int>(message->close().reason()));
        // The peer already knows, so this keeps Close from sending a close message back.
        peerKnown_ = false;
        Close(message->close().reason());
    }
    // Close may have run just above for this same message, hence the second look at closing_.
    if (message->has_ice_candidate() && !closing_) HandleRemoteCandidate(message->ice_candidate());
}

void PeerConnection::HandleRemoteCandidate(const connect::PeerConnectionIceCandidateMesg& received) {
    VOPA_LOG_INFO(log_, "Got candidate: {}", received.candidate());
    webrtc::SdpParseError error;
    std::unique_ptr<webrtc::IceCandidateInterface> candidate(
        webrtc::CreateIceCandidate(received.sdp_mid(), received.sdp_mline_index(), received.candidate(), &error));
    if (!candidate) {
        VOPA_LOG_ERROR(log_, "Could not create ice candidate from sdp");
        return;
    }
    const std::string type = candidate->candidate().type();
    // Allowed unless a CandidatePolicy listener sets the flag to false. The second argument is
    // true for a candidate from the peer and false for one of this side.
    bool allow = true;
    CandidatePolicy(RtcIceCandidate{type}, true, allow);
    if (!allow) {
        VOPA_LOG_INFO(log_, "Dropping candidate of type: {} due to policy: {}", type, received.candidate());
        return;
    }
    // Added after the descriptions that were set before it, in order.
    connection_->AddIceCandidate(std::move(candidate), [log = log_](webrtc::RTCError result) {
        if (!result.ok()) VOPA_LOG_ERROR(log, "Could not add Ice candidate");
    });
}

void PeerConnection::OnIceCandidate(const webrtc::IceCandidateInterface* candidate) {
    connect::PeerConnectionMesg message;
    auto* fields = message.mutable_ice_candidate();
    std::string line;
    candidate->ToString(&line);
    fields->set_candidate(line);
    fields->set_sdp_mid(candidate->sdp_mid());
    fields->set_sdp_mline_index(candidate->sdp_mline_index());
    // A candidate that the policy holds back is only kept from the peer; the library that gathered
    // it still has it.
    bool allow = true;
    CandidatePolicy(RtcIceCandidate{candidate->candidate().type()}, false, allow);
    if (!allow) {
        VOPA_LOG_INFO(log_, "Not sending candidate due to policy: {}", line);
        return;
    }
    VOPA_LOG_INFO(log_, "Sending candidate: {}", line);
    SendPeerSignal(kPeerSignalIceCandidate, message);
}

// Before the first remote description, ConnectToPeer or the answer to an offer does the
// negotiating, so a change of tracks needs no offer of its own. Close removes tracks too, which
// can raise this again, and closing_ then stops a new offer.
void PeerConnection::OnRenegotiationNeeded() {
    if (remoteDescriptionSeen_ && !closing_ && connection_) {
        VOPA_LOG_INFO(log_, "Recreating offer because of nego");
        CreateOffer();
    } else {
        VOPA_LOG_INFO(log_, "Renegotiation Needed - but not sending offer");
    }
}

// The table must keep the order of the library's enum: 3 gives RemoteOffer, while 6 or a negative
// number gives Unknown.
const char* PeerConnection::SignalingStateName(int state) {
    static const char* const kNames[] = {"Stable", "LocalOffer", "PrAnswer", "RemoteOffer", "RemotePrAnswer",
                                         "Closed"};
    return state >= 0 && state <= 5 ? kNames[state] : "Unknown";
}

// Indexed by the library's enum, in which Failed, 4, comes before Disconnected, 5.
const char* PeerConnection::IceConnectionStateName(int state) {
    static const char* const kNames[] = {"New",    "Checking",     "Connected", "Completed",
                                         "Failed", "Disconnected", "Closed"};
    return state >= 0 && state <= 6 ? kNames[state] : "Unknown";
}

void PeerConnection::OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState state) {
    // Logs the step from the remembered state, so the member is updated only afterwards.
    VOPA_LOG_INFO(log_, "Signaling State: {}->{}", SignalingStateName(lastSignalingState_),
                  SignalingStateName(state));
    lastSignalingState_ = state;
    VOPA_LOG_INFO(log_, "State Changed: {}", "Signaling");
}

void PeerConnection::OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState state) {
    if (const char* name = IceGatheringName(state)) VOPA_LOG_INFO(log_, "IceGatheringChange: {}", name);
    if (state == webrtc::PeerConnectionInterface::kIceGatheringComplete) VOPA_LOG_INFO(log_, "IceCompleted");
}

// Starts and stops the disconnect timeout. Going from Connected to Disconnected arms the timer; a
// repeated Disconnected does not arm a second one, so the limit counts from the first; Connected
// or Completed cancels it and clears the flag for the next loss.
void PeerConnection::OnIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state) {
    using Ice = webrtc::PeerConnectionInterface;
    VOPA_LOG_INFO(log_, "Connection State: {}->{}", IceConnectionStateName(lastIceState_),
                  IceConnectionStateName(state));
    VOPA_LOG_INFO(log_, "State Changed: {}", "Ice");
    // Kept before the update, because the last branch depends on the step and not only on the new
    // state.
    const auto last = lastIceState_;
    lastIceState_ = state;
    if (state == Ice::kIceConnectionConnected || state == Ice::kIceConnectionCompleted) {
        wasConnected_ = true;
        CancelCloseTimers();
        disconnectedTimerArmed_ = false;
    } else if (state == Ice::kIceConnectionDisconnected) {
        if (!disconnectedTimerArmed_) {
            disconnectedTimerArmed_ = true;
            ArmCloseTimer(Delay(disconnectedTimeoutMs_),
                          connect::PeerConnectionCloseMesg::CLOSE_REASON_DISCONNECT_TIMEOUT);
        }
    } else if (last == Ice::kIceConnectionDisconnected && state == Ice::kIceConnectionChecking && wasConnected_) {
        // New checks after a loss also stop the timeout, provided the connection had worked
        // before.
        disconnectedTimerArmed_ = false;
        CancelCloseTimers();
    }
}

// Maps the last reported ICE state to the numbers that callers see. Connected and Completed are
// one state to them, and a state without a case of its own, such as Closed, becomes kStateClosed.
int32_t PeerConnection::GetState() {
    using Ice = webrtc::PeerConnectionInterface;
    switch (lastIceState_) {
        case Ice::kIceConnectionNew:
            return kStateNew;
        case Ice::kIceConnectionChecking:
            return kStateConnecting;
        case Ice::kIceConnectionConnected:
        case Ice::kIceConnectionCompleted:
            return kStateConnected;
        case Ice::kIceConnectionDisconnected:
            return kStateDisconnected;
        case Ice::kIceConnectionFailed:
            return kStateFailed;
        default:
            return kStateClosed;
    }
}

// Ends the connection once: the first reason wins, and later calls return at once. The peer is
// told first, then data channels and tracks go, then Closed is raised, and only then is the
// library connection closed. Without a library connection neither the peer signal nor Closed is
// sent.
void PeerConnection::Close(CloseReason reason) {
    if (closing_) return;
    // Set before the other steps, since they can call back: removing tracks may ask for
    // renegotiation, and closing the library connection fails its pending requests.
    closing_ = true;
    VOPA_LOG_INFO(log_, "Closing. Reason:{}", static_cast<int>(reason));
    if (connection_) {
        if (peerKnown_ && !peerId_.empty()) {
            connect::PeerConnectionMesg message;
            message.mutable_close()->set_reason(reason);
            SendPeerSignal(kPeerSignalClose, message);
        }
        for (auto& stream : streams_) {
            if (stream->GetState() == rtc::SS_CLOSED) continue;
            // The channel is closed directly, because the stream's own Close would reset this
            // error to 0 and the close event would lose the reason.
            stream->SetCloseError(static_cast<int32_t>(reason));
            stream->channel().Close();
        }
        // GetSenders returns a list of its own, so removing tracks does not disturb the loop.
        for (const auto& sender : connection_->GetSenders()) connection_->RemoveTrackOrError(sender);
        localStreams_.clear();
        ForgetRemoteStreams();
        Closed(reason);
        connection_->Close();
    }
    CancelCloseTimers();
    // Comes last, so a request that fails while the library connection closes is still heard; the
    // Close it queues returns at once because closing_ is set.
    connections_.DisconnectAll(false);
}

// Media

void PeerConnection::ForgetRemoteStreams() {
    // Takes each renderer off the track it listens to, found by stream, track id and video kind.
    // The renderers themselves stay, since FindMediaTrack has handed out pointers to their
    // signals, and the tracks are let go only after their sinks are removed.
    for (auto& renderer : renderers_) {
        for (auto& remote : remoteTracks_) {
            if (remote.streamId == renderer->streamLabel && remote.trackId == renderer->trackId &&
                remote.track->kind() == webrtc::MediaStreamTrackInterface::kVideoKind) {
                static_cast<webrtc::VideoTrackInterface*>(remote.track.get())->RemoveSink(renderer.get());
            }
        }
    }
    remoteTracks_.clear();
}

// The id that the sender gave the track. The library makes up its own id for
// a track that arrives on a transceiver this side created; the sender's
// travels in the msid line of the track's media section.
std::string PeerConnection::SenderTrackId(const webrtc::RtpReceiverInterface& receiver) const {
    const webrtc::SessionDescriptionInterface* remote = connection_->remote_description();
    for (const auto& transceiver : connection_->GetTransceivers()) {
        // Looks for the transceiver of this very receiver. Without a mid or a remote description
        // there is no media section to look in, and the library's own id is the fallback.
        if (transceiver->receiver().get() != &receiver || !transceiver->mid() || !remote) continue;
        const cricket::ContentInfo* content = remote->description()->GetContentByName(*transceiver->mid());
        if (content && !content->media_description()->streams().empty()) {
            const std::string& id = content->media_description()->streams().front().id;
            if (!id.empty()) return id;
        }
    }
    return receiver.track()->id();
}

void PeerConnection::OnAddTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver,
                                const std::vector<rtc::scoped_refptr<webrtc::MediaStreamInterface>>& streams) {
    if (receiver->media_type() == cricket::MEDIA_TYPE_AUDIO) {
        // The notifier runs on library threads and can outlive this object, so it holds the audio
        // module itself and does not capture this.
        rtc::scoped_refptr<RtcAudioModule> module = audioModule_;
        receiver->SetDepacketizerToDecoderFrameTransformer(
            rtc::make_ref_counted<AudioPacketNotifier>([module] { module->OnIncomingAudioPacket(); }));
    }
    const std::string trackId = SenderTrackId(*receiver);
    // A track that belongs to two streams gets an entry for each; one without a stream gets none
    // and so is not reported.
    for (const auto& stream : streams) remoteTracks_.push_back({stream, stream->id(), trackId, receiver->track()});
}

void PeerConnection::OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) {
    for (const auto& stream : receiver->streams()) {
        VOPA_LOG_INFO(log_, "Stream removed: {}", stream->id());
        if (log_->IsEnabled(LogLevel::Debug)) DumpMediaStream(*stream);
    }
}

// Tracks of a description arrive one by one; a stream is reported once the
// whole description has been applied, with its audio tracks first.
void PeerConnection::ReportNewRemoteStreams() {
    // Takes the streams in order of their first unreported track. With the entries A video, B
    // audio, A audio, the calls are A audio, A video, B audio; the pass for A marks both its
    // entries, so the last one is skipped.
    for (size_t first = 0; first < remoteTracks_.size(); ++first) {
        if (remoteTracks_[first].reported) continue;
        webrtc::MediaStreamInterface& stream = *remoteTracks_[first].stream;
        VOPA_LOG_INFO(log_, "Stream added: {}", stream.id());
        if (log_->IsEnabled(LogLevel::Debug)) DumpMediaStream(stream);
        for (const char* kind : {webrtc::MediaStreamTrackInterface::kAudioKind,
                                 webrtc::MediaStreamTrackInterface::kVideoKind}) {
            // Starting at first is enough, as the entries before it have been reported.
            for (size_t i = first; i < remoteTracks_.size(); ++i) {
                RemoteTrack& remote = remoteTracks_[i];
                if (remote.reported || remote.stream.get() != &stream || remote.track->kind() != kind) continue;
                TrackAdded(remote.track->kind() == webrtc::MediaStreamTrackInterface::kAudioKind ? kMediaTrackAudio
                                                                                                : kMediaTrackVideo,
                           remote.trackId);
            }
        }
        // Marks the stream's entries after both kinds are done and leaves the marks of other
        // streams as they are.
        for (RemoteTrack& remote : remoteTracks_) remote.reported = remote.reported || remote.stream.get() == &stream;
    }
}

void PeerConnection::DumpMediaStream(webrtc::MediaStreamInterface& stream) {
    VOPA_LOG_INFO(log_, "   MediaStream: {}", stream.id());
    const auto video = stream.GetVideoTracks();
    VOPA_LOG_INFO(log_, "    # Video Tracks: {}", video.size());
    for (const auto& track : video) {
        VOPA_LOG_INFO(log_, "       Track Kind:{}, Label:{}, Enabled:{}, State:{}", track->kind(), track->id(),
                      track->enabled() ? "YES" : "NO", static_cast<int>(track->state()));
    }
    const auto audio = stream.GetAudioTracks();
    VOPA_LOG_INFO(log_, "    # Audio Tracks: {}", audio.size());
    for (const auto& track : audio) {
        VOPA_LOG_INFO(log_, "       Track Kind:{}, Label:{}, Enabled:{}, State:{}, ", track->kind(), track->id(),
                      track->enabled() ? "YES" : "NO", static_cast<int>(track->state()));
    }
}

// Finds or creates the signal that carries a remote video track's frames. Asking again for the
// same pair gives the same signal without a second sink. An unknown pair or an audio track gives
// null.
RtcPeerInterface::FrameSignal* PeerConnection::FindMediaTrack(const std::string& streamLabel,
                                                              const std::string& trackId) {
    for (auto& renderer : renderers_) {
        if (renderer->streamLabel == streamLabel && renderer->trackId == trackId) return &renderer->frames;
    }
    for (auto& remote : remoteTracks_) {
        if (remote.streamId != streamLabel || remote.trackId != trackId ||
            remote.track->kind() != webrtc::MediaStreamTrackInterface::kVideoKind) {
            continue;
        }
        // Each renderer has its own allocation, so the sink pointer and the returned signal keep
        // their addresses when the vector grows.
        renderers_.push_back(std::make_unique<VideoRenderer>(streamLabel, trackId));
        static_cast<webrtc::VideoTrackInterface*>(remote.track.get())
            ->AddOrUpdateSink(renderers_.back().get(), rtc::VideoSinkWants());
        return &renderers_.back()->frames;
    }
    return nullptr;
}

// Adds one local stream with an audio track, a video track or both; at least one is required. The
// tracks are collected first and added to the connection afterwards, and the stream is remembered
// only once the connection has accepted each collected track.
bool PeerConnection::AddStreams(const std::string& streamLabel, const std::string& videoId,
                                std::unique_ptr<VideoSource> videoSource, const std::string&,
                                const rtc::scoped_refptr<webrtc::AudioTrackInterface>& audioTrack,
                                bool startSuspended) {
    if (!videoSource && !audioTrack) {
        VOPA_LOG_ERROR(log_, "Trying to add empty streams");
        return false;
    }
    if (!connection_) return false;
    rtc::scoped_refptr<webrtc::MediaStreamInterface> stream = factory_->CreateLocalMediaStream(streamLabel);
    if (!stream) {
        VOPA_LOG_ERROR(log_, "Could not create media stream");
        return false;
    }
    std::vector<rtc::scoped_refptr<webrtc::MediaStreamTrackInterface>> tracks;
    if (audioTrack) {
        if (stream->AddTrack(audioTrack)) {
            tracks.push_back(audioTrack);
        } else {
            VOPA_LOG_ERROR(log_, "Could not add audio track");
        }
    }
    rtc::scoped_refptr<VideoSourceTrackSource> source;
    if (videoSource) {
        source = rtc::make_ref_counted<VideoSourceTrackSource>(std::move(videoSource));
        rtc::scoped_refptr<webrtc::VideoTrackInterface> track = factory_->CreateVideoTrack(videoId, source.get());
        if (!track) {
            VOPA_LOG_ERROR(log_, "Could not create videoTrack");
            return false;
        }
        if (!stream->AddTrack(track)) {
            VOPA_LOG_ERROR(log_, "Could not add video track");
            return false;
        }
        tracks.push_back(track);
    }
    for (const auto& track : tracks) {
        if (!connection_->AddTrack(track, {streamLabel}).ok()) {
            VOPA_LOG_ERROR(log_, "Could not add stream");
            return false;
        }
    }
    localStreams_.push_back(stream);
    if (source) {
        // Kept with its id so that SuspendLocalVideo can stop and restart the source later.
        localVideos_.push_back({videoId, source});
        // The source is stopped or started only after the connection has accepted the tracks.
        if (startSuspended) {
            source->Stop();
        } else {
            source->Restart();
        }
    }
    VOPA_LOG_INFO(log_, "Added Stream: {}", streamLabel);
    return true;
}

// Acts on the first local video with this id and returns false when there is none. Stopping works
// on the source, so the track stays in the connection and no new offer is needed.
bool PeerConnection::SuspendLocalVideo(const std::string& videoId, bool suspend) {
    for (auto& video : localVideos_) {
        if (video.trackId != videoId) continue;
        if (suspend) {
            video.source->Stop();
        } else {
            video.source->Restart();
        }
        return true;
    }
    VOPA_LOG_ERROR(log_, "Unable to control stream: {}", videoId);
    return false;
}

// Statistics

void PeerConnection::RequestStats() {
    if (!connection_) return;
    connection_->GetStats(statsObserver_.get(), nullptr, webrtc::PeerConnectionInterface::kStatsOutputLevelStandard);
}

void PeerConnection::OnStatsComplete(const webrtc::StatsReports& reports) {
    // Checked once up front, so the values are not turned into text when the level is off.
    if (log_->IsEnabled(LogLevel::Debug)) {
        VOPA_LOG_DEBUG(log_, "Stats collected:");
        for (const webrtc::StatsReport* report : reports) {
            VOPA_LOG_DEBUG(log_, " {}:", report->TypeToString());
            for (const auto& [name, value] : report->values()) {
                VOPA_LOG_DEBUG(log_, "   {}={}", value->display_name(), value->ToString());
            }
        }
    }
    StatsReports(ConvertStats(reports));
}

// Copies the library's reports into plain structures that listeners can keep after the callback. A
// value's kind tells which of its fields is filled: a kInt value of 42 sets intValue to 42 and
// leaves the others at their defaults.
std::vector<WebrtcStat> PeerConnection::ConvertStats(const webrtc::StatsReports& reports) {
    using Value = webrtc::StatsReport::Value;
    std::vector<WebrtcStat> stats;
    for (const webrtc::StatsReport* report : reports) {
        WebrtcStat stat;
        stat.type = static_cast<int32_t>(report->type());
        for (const auto& [name, value] : report->values()) {
            // An id value points to another report object of the library and has no plain field
            // here, so it is left out.
            if (value->type() == Value::kId) continue;
            WebrtcStatValue out;
            out.name = static_cast<int32_t>(name);
            out.kind = static_cast<int32_t>(value->type());
            switch (value->type()) {
                case Value::kInt:
                    out.intValue = value->int_val();
                    break;
                case Value::kInt64:
                    out.int64Value = value->int64_val();
                    break;
                case Value::kFloat:
                    out.floatValue = value->float_val();
                    break;
                // Both string kinds end up in the same field; kind still tells them apart.
                case Value::kString:
                case Value::kStaticString:
                    out.text = value->ToString();
                    break;
                case Value::kBool:
                    out.boolValue = value->bool_val();
                    break;
                default:
                    break;
            }
            stat.values.push_back(std::move(out));
        }
        stats.push_back(std::move(stat));
    }
    return stats;
}

}  // namespace vopa
