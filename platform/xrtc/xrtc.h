#ifndef VOPA_PLATFORM_XRTC_XRTC_H_
#define VOPA_PLATFORM_XRTC_XRTC_H_

/*
 * The xrtc engine: peer connections, data channels and media behind a plain
 * C interface.
 *
 * Handles are typed opaque pointers; null is "none". Every handle is
 * reference counted: XRTC_Object_AddRef adds a reference, XRTC_Object_Release
 * drops one. A returned handle brings the caller one reference, except where
 * a function says the library keeps it ("borrowed"): the caller then adds a
 * reference of its own to keep the handle beyond the object it came from.
 *
 * A failing call returns an error handle, as its result or through an
 * out-parameter; null means success. Passing a null handle is never fatal: the
 * call fails or returns null.
 *
 * Callbacks: XRTC_AddCallback_<Class>_<Event>(object, context, function)
 * returns a registration handle. The function is called with the context and
 * the event's arguments on one of the library's threads; handle arguments are
 * valid for the duration of the call (add a reference to keep one). One
 * registration per object and event: a new one replaces the earlier. A
 * registration ends when its last reference is released; its function is not
 * called afterwards, and a release that races a running call waits for that
 * call to return (unless it comes from inside the call itself).
 *
 * Objects the program implements (codec factories, codecs, the encoder
 * selector, native frame buffers, the event-log output) are made with the
 * program's object as `owner`; the library reaches the program only through
 * the contexts of their callbacks and keeps no use of `owner`.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

typedef struct XRTC_StringOpaque XRTC_StringOpaque;
typedef struct XRTC_ErrorOpaque XRTC_ErrorOpaque;
typedef struct XRTC_LoggingOpaque XRTC_LoggingOpaque;
typedef struct XRTC_PeerConnectionFactoryOpaque XRTC_PeerConnectionFactoryOpaque;
typedef struct XRTC_PeerConnectionOpaque XRTC_PeerConnectionOpaque;
typedef struct XRTC_SessionDescriptionOpaque XRTC_SessionDescriptionOpaque;
typedef struct XRTC_SessionDescriptionObserverOpaque XRTC_SessionDescriptionObserverOpaque;
typedef struct XRTC_IceCandidateOpaque XRTC_IceCandidateOpaque;
typedef struct XRTC_DataChannelOpaque XRTC_DataChannelOpaque;
typedef struct XRTC_DataBufferOpaque XRTC_DataBufferOpaque;
typedef struct XRTC_PeerConnectionStatsOpaque XRTC_PeerConnectionStatsOpaque;
/* Media parts of a factory; a null one selects the library's own. */
typedef struct XRTC_VopaAudioDeviceModuleOpaque XRTC_VopaAudioDeviceModuleOpaque;
typedef struct XRTC_VopaVideoEncoderFactoryOpaque XRTC_VopaVideoEncoderFactoryOpaque;
typedef struct XRTC_VopaVideoDecoderFactoryOpaque XRTC_VopaVideoDecoderFactoryOpaque;
typedef struct XRTC_VopaAudioDecoderFactoryOpaque XRTC_VopaAudioDecoderFactoryOpaque;
typedef struct XRTC_VopaNetworkMonitorFactoryOpaque XRTC_VopaNetworkMonitorFactoryOpaque;

/* ---- Objects ---------------------------------------------------------- */

void XRTC_Object_AddRef(void* object);
void XRTC_Object_Release(void* object);
/* Library objects alive in this process, registrations included. */
int64_t XRTC_Object_GetLiveCount(void);

/* ---- Strings and errors ------------------------------------------------ */

/* A copy of NUL-terminated text; null for null text. */
XRTC_StringOpaque* XRTC_String_Create(const char* text);
/* The text, NUL-terminated; null for a null handle. */
const char* XRTC_String_GetData(XRTC_StringOpaque* string);
/* Bytes before the terminating NUL. */
size_t XRTC_String_Length(XRTC_StringOpaque* string);

/* True when the handle is an error. */
bool XRTC_IsError(const void* object);
/* The error's message; borrowed. */
XRTC_StringOpaque* XRTC_Error_ToString(XRTC_ErrorOpaque* error);

/* ---- Field trials -------------------------------------------------------- */

/* "Name/Value/Name/Value/": taken once per process, before the first factory;
 * a second call or malformed text is refused. */
XRTC_ErrorOpaque* XRTC_FieldTrial_Set(const char* trials);

/* ---- Logging -------------------------------------------------------------- */

/* Library log levels, also the severities passed to the log callback. */
enum {
    XRTC_LOG_NONE = 0,
    XRTC_LOG_ERROR = 1,
    XRTC_LOG_WARNING = 2,
    XRTC_LOG_INFO = 3,
    XRTC_LOG_VERBOSE = 4
};

/* A sink for the library's log lines at `level` and more severe. */
XRTC_LoggingOpaque* XRTC_Logging_Create(int32_t level);
/* Lines written to standard error from `level` on; XRTC_LOG_NONE: none. */
void XRTC_Logging_SetLogToDebugSeverity(int32_t level);
/* Non-zero: lines carry the id of the thread that wrote them. */
void XRTC_Logging_SetLogThreadID(int32_t enabled);

/* One line, without its line break, and its XRTC_LOG_* severity. The caller
 * owns the registration. */
typedef void (*XRTC_Logging_OnLog_Fn)(void* context, const char* line, int32_t severity);
void* XRTC_AddCallback_Logging_OnLog(XRTC_LoggingOpaque* logging, void* context,
                                     XRTC_Logging_OnLog_Fn function);

/* ---- RTC configuration record ------------------------------------------ */

#pragma pack(push, 1)

typedef struct XRTC_IceServer {
    const char* url;
    const char* username;
    const char* credential;
    const char* hostname;
} XRTC_IceServer;

typedef struct XRTC_Identity {
    const char* certificate_pem;
    const char* private_key_pem;
} XRTC_Identity;

/* Proxy types. */
enum { XRTC_PROXY_NONE = 0, XRTC_PROXY_HTTPS = 1, XRTC_PROXY_SOCKS5 = 2, XRTC_PROXY_UNKNOWN = 3 };

typedef struct XRTC_ProxySettings {
    int32_t type;
    char host[256];
    int32_t port;
    char username[64];
    char password[64];
} XRTC_ProxySettings;

/* Candidate selection (XRTC_RTCConfiguration.ice_transports). */
enum {
    XRTC_ICE_TRANSPORTS_NONE = 0,
    XRTC_ICE_TRANSPORTS_RELAY = 1,
    XRTC_ICE_TRANSPORTS_NO_HOST = 2,
    /* Candidates of local interfaces only: the ICE servers are not used. */
    XRTC_ICE_TRANSPORTS_HOST = 3,
    XRTC_ICE_TRANSPORTS_ALL = 4
};

/* Interfaces ICE gathers on (XRTC_RTCConfiguration.networks). */
enum {
    XRTC_NETWORKS_SYSTEM = 0,
    /* 127.0.0.1 only, for connections inside one machine. */
    XRTC_NETWORKS_LOOPBACK = 1
};

/* Bundle policies (XRTC_RTCConfiguration.bundle_policy). */
enum { XRTC_BUNDLE_BALANCED = 0, XRTC_BUNDLE_MAX_BUNDLE = 1, XRTC_BUNDLE_MAX_COMPAT = 2 };

#define XRTC_MAX_ICE_SERVERS 64
#define XRTC_MAX_IDENTITIES 4

/* Filled by XRTC_PeerConnectionFactory_RTCConfiguration_Init; the text
 * pointers must stay valid while a call reads the record. A slot whose first
 * pointer is null is empty. Flag bytes are 0 or 1. */
typedef struct XRTC_RTCConfiguration {
    uint32_t record_size; /* set by Init; a record without it is refused */
    int32_t min_port;     /* local port range; 0 and 0: any */
    int32_t max_port;
    XRTC_IceServer ice_servers[XRTC_MAX_ICE_SERVERS];
    XRTC_Identity identities[XRTC_MAX_IDENTITIES]; /* the first one is used */
    int32_t ice_transports;
    XRTC_ProxySettings proxy;
    char proxy_user_agent[64];
    uint8_t disable_ipv6;
    uint8_t disable_ipv6_on_wifi;
    uint8_t disable_link_local_networks;
    uint8_t gather_continually;
    uint8_t prune_turn_ports;
    uint8_t presume_writable_when_fully_relayed;
    uint8_t disable_tcp_candidates;
    uint8_t prioritize_most_likely_candidate_pairs;
    uint8_t enable_ice_renomination;
    uint8_t offer_extmap_allow_mixed;
    uint8_t bundle_policy;
    uint8_t enable_implicit_rollback;
    uint8_t surface_candidates_on_transport_type_change;
    uint8_t active_reset_srtp_params;
    uint8_t reserved[2];
    int32_t networks;
} XRTC_RTCConfiguration;

/* Data-channel settings; -1 leaves a number unset. */
typedef struct XRTC_DataChannelInit {
    uint8_t ordered;
    uint8_t negotiated;
    uint8_t reserved[2];
    int32_t max_retransmit_time_ms;
    int32_t max_retransmits;
    int32_t id;
    int32_t priority; /* 0 default, 1 very low, 2 low, 3 medium, 4 high */
    char protocol[64];
} XRTC_DataChannelInit;

/* What a candidate line says. */
typedef struct XRTC_CricketCandidate {
    char type[16];     /* "local" (host), "stun" (server reflexive), "prflx", "relay" */
    char protocol[16]; /* "udp", "tcp", "ssltcp", "tls" */
    char address[64];  /* IP address, or the host name of an unresolved one */
    int32_t port;
    uint32_t priority;
} XRTC_CricketCandidate;

typedef struct XRTC_BandwidthEstimationSettings {
    uint8_t allow_probe_without_media;
} XRTC_BandwidthEstimationSettings;

#pragma pack(pop)

/* ---- Peer-connection factory ------------------------------------------- */

/* Threads and sockets for peer connections. The media parts may be null. */
XRTC_PeerConnectionFactoryOpaque* XRTC_PeerConnectionFactory_Create(
    XRTC_VopaAudioDeviceModuleOpaque* audio_device_module,
    XRTC_VopaVideoEncoderFactoryOpaque* video_encoder_factory,
    XRTC_VopaVideoDecoderFactoryOpaque* video_decoder_factory,
    XRTC_VopaAudioDecoderFactoryOpaque* audio_decoder_factory,
    XRTC_VopaNetworkMonitorFactoryOpaque* network_monitor_factory);

/* Zero-fills the record and sets the defaults: every candidate type, system
 * interfaces, balanced bundling, mixed header extensions offered. */
void XRTC_PeerConnectionFactory_RTCConfiguration_Init(XRTC_RTCConfiguration* configuration);

/* Null when the record is refused (see XRTC_PeerConnection_SetConfiguration
 * for why). */
XRTC_PeerConnectionOpaque* XRTC_PeerConnectionFactory_CreatePeerConnection(
    XRTC_PeerConnectionFactoryOpaque* factory, const XRTC_RTCConfiguration* configuration);

/* ---- Session descriptions ---------------------------------------------- */

enum { XRTC_SDP_OFFER = 0, XRTC_SDP_PRANSWER = 1, XRTC_SDP_ANSWER = 2, XRTC_SDP_ROLLBACK = 3 };

/* True and *description set when `sdp` parses as `type`; otherwise false and
 * *message set to the reason. Either out-parameter brings a reference. */
bool XRTC_SessionDescription_Create(int32_t type, const char* sdp,
                                    XRTC_SessionDescriptionOpaque** description,
                                    XRTC_StringOpaque** message);
/* The SDP text; borrowed. */
XRTC_StringOpaque* XRTC_SessionDescription_GetSDP(XRTC_SessionDescriptionOpaque* description);
/* An XRTC_SDP_* value; -1 for a null handle. */
int32_t XRTC_SessionDescription_GetType(XRTC_SessionDescriptionOpaque* description);
/* "offer", "pranswer", "answer", "rollback"; null for another value. */
XRTC_StringOpaque* XRTC_SDPType_ToString(int32_t type);
/* The XRTC_SDP_* value of a type name; -1 for another text. */
int32_t XRTC_SDPType_FromString(const char* text);

/* Reports one completion of the operation it is passed to. The library keeps
 * the returned reference until the observer's first completion has been
 * reported, or an operation has refused it at once (returning an error). */
XRTC_SessionDescriptionObserverOpaque* XRTC_SessionDescriptionObserver_Create(void);
/* Error null on success; the description is the one created by an offer or
 * answer, null otherwise. The observer keeps the registration. */
typedef void (*XRTC_SessionDescriptionObserver_OnComplete_Fn)(
    void* context, XRTC_ErrorOpaque* error, XRTC_SessionDescriptionOpaque* description);
void* XRTC_AddCallback_SessionDescriptionObserver_OnComplete(
    XRTC_SessionDescriptionObserverOpaque* observer, void* context,
    XRTC_SessionDescriptionObserver_OnComplete_Fn function);

/* ---- ICE candidates ------------------------------------------------------ */

/* Null and *error set when the line does not parse. */
XRTC_IceCandidateOpaque* XRTC_IceCandidate_Create(const char* sdp_mid, int32_t sdp_mline_index,
                                                  const char* candidate, XRTC_ErrorOpaque** error);
/* The "candidate:" line; borrowed. */
XRTC_StringOpaque* XRTC_IceCandidate_GetSDP(XRTC_IceCandidateOpaque* candidate);
/* The media section id; borrowed. */
XRTC_StringOpaque* XRTC_IceCandidate_GetSDPMid(XRTC_IceCandidateOpaque* candidate);
/* The media section index; -1 for a null handle. */
int32_t XRTC_IceCandidate_GetSDPMLineIndex(XRTC_IceCandidateOpaque* candidate);
/* Valid while the candidate lives; null for a null handle. */
const XRTC_CricketCandidate* XRTC_IceCandidate_GetCricketCandidate(XRTC_IceCandidateOpaque* candidate);

/* ---- Peer connections ----------------------------------------------------- */

/* States, in WebRTC's numbering. */
enum {
    XRTC_SIGNALING_STABLE = 0,
    XRTC_SIGNALING_HAVE_LOCAL_OFFER = 1,
    XRTC_SIGNALING_HAVE_LOCAL_PRANSWER = 2,
    XRTC_SIGNALING_HAVE_REMOTE_OFFER = 3,
    XRTC_SIGNALING_HAVE_REMOTE_PRANSWER = 4,
    XRTC_SIGNALING_CLOSED = 5
};
enum {
    XRTC_CONNECTION_NEW = 0,
    XRTC_CONNECTION_CONNECTING = 1,
    XRTC_CONNECTION_CONNECTED = 2,
    XRTC_CONNECTION_DISCONNECTED = 3,
    XRTC_CONNECTION_FAILED = 4,
    XRTC_CONNECTION_CLOSED = 5
};
enum {
    XRTC_ICE_CONNECTION_NEW = 0,
    XRTC_ICE_CONNECTION_CHECKING = 1,
    XRTC_ICE_CONNECTION_CONNECTED = 2,
    XRTC_ICE_CONNECTION_COMPLETED = 3,
    XRTC_ICE_CONNECTION_FAILED = 4,
    XRTC_ICE_CONNECTION_DISCONNECTED = 5,
    XRTC_ICE_CONNECTION_CLOSED = 6
};
enum { XRTC_ICE_GATHERING_NEW = 0, XRTC_ICE_GATHERING_GATHERING = 1, XRTC_ICE_GATHERING_COMPLETE = 2 };

/* Replaces the ICE servers, the candidate selection, TURN port pruning and
 * the writable and candidate-surfacing flags; the rest stays as created. */
XRTC_ErrorOpaque* XRTC_PeerConnection_SetConfiguration(XRTC_PeerConnectionOpaque* connection,
                                                       const XRTC_RTCConfiguration* configuration);
/* Accepted and not applied: this WebRTC release has no such reconfiguration. */
XRTC_ErrorOpaque* XRTC_PeerConnection_ReconfigureBandwidthEstimation(
    XRTC_PeerConnectionOpaque* connection, const XRTC_BandwidthEstimationSettings* settings);

/* The result reaches the observer with the created description. */
XRTC_ErrorOpaque* XRTC_PeerConnection_CreateOffer(XRTC_PeerConnectionOpaque* connection,
                                                 XRTC_SessionDescriptionObserverOpaque* observer);
XRTC_ErrorOpaque* XRTC_PeerConnection_CreateAnswer(XRTC_PeerConnectionOpaque* connection,
                                                  XRTC_SessionDescriptionObserverOpaque* observer);
XRTC_ErrorOpaque* XRTC_PeerConnection_SetLocalDescription(XRTC_PeerConnectionOpaque* connection,
                                                         XRTC_SessionDescriptionOpaque* description,
                                                         XRTC_SessionDescriptionObserverOpaque* observer);
XRTC_ErrorOpaque* XRTC_PeerConnection_SetRemoteDescription(XRTC_PeerConnectionOpaque* connection,
                                                          XRTC_SessionDescriptionOpaque* description,
                                                          XRTC_SessionDescriptionObserverOpaque* observer);
/* The current local description, candidates gathered so far included;
 * borrowed (valid until the description changes); null when there is none. */
XRTC_SessionDescriptionOpaque* XRTC_PeerConnection_GetLocalDescription(XRTC_PeerConnectionOpaque* connection);
/* Needs the remote description. */
XRTC_ErrorOpaque* XRTC_PeerConnection_AddIceCandidate(XRTC_PeerConnectionOpaque* connection,
                                                     XRTC_IceCandidateOpaque* candidate);
/* -1 for a null handle. */
int32_t XRTC_PeerConnection_GetSignalingState(XRTC_PeerConnectionOpaque* connection);
int32_t XRTC_PeerConnection_GetConnectionState(XRTC_PeerConnectionOpaque* connection);
int32_t XRTC_PeerConnection_GetIceConnectionState(XRTC_PeerConnectionOpaque* connection);
/* Null when the channel cannot be made (closed connection, bad settings). */
XRTC_DataChannelOpaque* XRTC_PeerConnection_CreateDataChannel(XRTC_PeerConnectionOpaque* connection,
                                                             const char* label,
                                                             const XRTC_DataChannelInit* init);
/* Answered through the OnStats event. */
XRTC_ErrorOpaque* XRTC_PeerConnection_RequestStats(XRTC_PeerConnectionOpaque* connection);
/* Ends the connection and its channels; a second close is refused. */
XRTC_ErrorOpaque* XRTC_PeerConnection_Close(XRTC_PeerConnectionOpaque* connection);

/* Peer-connection events. The connection keeps every registration except
 * the one of OnStats, which the caller owns. */
typedef void (*XRTC_PeerConnection_OnIceCandidate_Fn)(void* context, XRTC_IceCandidateOpaque* candidate);
typedef void (*XRTC_PeerConnection_OnState_Fn)(void* context, int32_t state);
typedef void (*XRTC_PeerConnection_OnNegotiationNeededEvent_Fn)(void* context, uint32_t event_id);
typedef void (*XRTC_PeerConnection_OnDataChannel_Fn)(void* context, XRTC_DataChannelOpaque* channel);
typedef void (*XRTC_PeerConnection_OnStats_Fn)(void* context, XRTC_PeerConnectionStatsOpaque* stats);

void* XRTC_AddCallback_PeerConnection_OnIceCandidate(XRTC_PeerConnectionOpaque* connection, void* context,
                                                     XRTC_PeerConnection_OnIceCandidate_Fn function);
void* XRTC_AddCallback_PeerConnection_OnConnectionChange(XRTC_PeerConnectionOpaque* connection, void* context,
                                                         XRTC_PeerConnection_OnState_Fn function);
void* XRTC_AddCallback_PeerConnection_OnIceConnectionChange(XRTC_PeerConnectionOpaque* connection,
                                                            void* context,
                                                            XRTC_PeerConnection_OnState_Fn function);
void* XRTC_AddCallback_PeerConnection_OnIceGatheringChange(XRTC_PeerConnectionOpaque* connection, void* context,
                                                           XRTC_PeerConnection_OnState_Fn function);
void* XRTC_AddCallback_PeerConnection_OnSignalingStateChange(XRTC_PeerConnectionOpaque* connection,
                                                             void* context,
                                                             XRTC_PeerConnection_OnState_Fn function);
/* Only events that are still current when delivered. */
void* XRTC_AddCallback_PeerConnection_OnNegotiationNeededEvent(
    XRTC_PeerConnectionOpaque* connection, void* context, XRTC_PeerConnection_OnNegotiationNeededEvent_Fn function);
/* A channel the peer opened. */
void* XRTC_AddCallback_PeerConnection_OnDataChannel(XRTC_PeerConnectionOpaque* connection, void* context,
                                                    XRTC_PeerConnection_OnDataChannel_Fn function);
void* XRTC_AddCallback_PeerConnection_OnStats(XRTC_PeerConnectionOpaque* connection, void* context,
                                              XRTC_PeerConnection_OnStats_Fn function);

/* ---- Statistics ------------------------------------------------------------ */

/* The report as one JSON array of entries, each with "type" and "id". */
XRTC_StringOpaque* XRTC_PeerConnectionStats_ToJSON(XRTC_PeerConnectionStatsOpaque* stats);

/* ---- Data channels --------------------------------------------------------- */

/* States, in WebRTC's numbering. */
enum {
    XRTC_DATA_CHANNEL_CONNECTING = 0,
    XRTC_DATA_CHANNEL_OPEN = 1,
    XRTC_DATA_CHANNEL_CLOSING = 2,
    XRTC_DATA_CHANNEL_CLOSED = 3
};

/* Reliable, ordered, negotiated in band, default priority. */
void XRTC_DataChannel_DataChannelInit_SetDefaults(XRTC_DataChannelInit* init);
/* -1 for a null handle. */
int32_t XRTC_DataChannel_GetState(XRTC_DataChannelOpaque* channel);
/* Borrowed. */
XRTC_StringOpaque* XRTC_DataChannel_GetLabel(XRTC_DataChannelOpaque* channel);
/* Bytes accepted by SendAsync and not yet handed to the transport. */
uint64_t XRTC_DataChannel_GetBufferedAmount(XRTC_DataChannelOpaque* channel);
/* Queues one binary message; the buffer must not change afterwards. Refused
 * at once unless the channel is open; a later failure is reported through
 * OnSendAsyncError. */
XRTC_ErrorOpaque* XRTC_DataChannel_SendAsync(XRTC_DataChannelOpaque* channel, XRTC_DataBufferOpaque* buffer);
/* Starts closing after the messages already queued; a second close is refused. */
XRTC_ErrorOpaque* XRTC_DataChannel_Close(XRTC_DataChannelOpaque* channel);

/* Channel events; the channel keeps the registrations. Messages that arrive
 * before an OnMessage registration are held for it. */
typedef void (*XRTC_DataChannel_OnMessage_Fn)(void* context, XRTC_DataBufferOpaque* message);
typedef void (*XRTC_DataChannel_OnStateChange_Fn)(void* context, int32_t state);
typedef void (*XRTC_DataChannel_OnBufferedAmountChange_Fn)(void* context, uint64_t buffered_amount);
typedef void (*XRTC_DataChannel_OnSendAsyncError_Fn)(void* context, XRTC_ErrorOpaque* error);

void* XRTC_AddCallback_DataChannel_OnMessage(XRTC_DataChannelOpaque* channel, void* context,
                                             XRTC_DataChannel_OnMessage_Fn function);
void* XRTC_AddCallback_DataChannel_OnStateChange(XRTC_DataChannelOpaque* channel, void* context,
                                                 XRTC_DataChannel_OnStateChange_Fn function);
void* XRTC_AddCallback_DataChannel_OnBufferedAmountChange(XRTC_DataChannelOpaque* channel, void* context,
                                                          XRTC_DataChannel_OnBufferedAmountChange_Fn function);
void* XRTC_AddCallback_DataChannel_OnSendAsyncError(XRTC_DataChannelOpaque* channel, void* context,
                                                    XRTC_DataChannel_OnSendAsyncError_Fn function);

/* ---- Data buffers ------------------------------------------------------------ */

/* `size` bytes, zero-filled. */
XRTC_DataBufferOpaque* XRTC_DataBuffer_Create(size_t size);
/* Null for a null handle or an empty buffer. */
uint8_t* XRTC_DataBuffer_GetData(XRTC_DataBufferOpaque* buffer);
size_t XRTC_DataBuffer_GetSize(XRTC_DataBufferOpaque* buffer);
/* Grows with zero bytes or cuts at the end. */
void XRTC_DataBuffer_SetSize(XRTC_DataBufferOpaque* buffer, size_t size);


/* ==== Media ================================================================ */

typedef struct XRTC_MediaStreamTrackOpaque XRTC_MediaStreamTrackOpaque;
typedef struct XRTC_VideoTrackOpaque XRTC_VideoTrackOpaque;
typedef struct XRTC_AudioTrackOpaque XRTC_AudioTrackOpaque;
typedef struct XRTC_VideoTrackSourceOpaque XRTC_VideoTrackSourceOpaque;
typedef struct XRTC_AudioSourceOpaque XRTC_AudioSourceOpaque;
typedef struct XRTC_VideoSinkOpaque XRTC_VideoSinkOpaque;
typedef struct XRTC_RtpTransceiverOpaque XRTC_RtpTransceiverOpaque;
typedef struct XRTC_RtpSenderOpaque XRTC_RtpSenderOpaque;
typedef struct XRTC_RtpReceiverOpaque XRTC_RtpReceiverOpaque;
typedef struct XRTC_SdpVideoFormatOpaque XRTC_SdpVideoFormatOpaque;
typedef struct XRTC_VideoFrameBufferOpaque XRTC_VideoFrameBufferOpaque;
typedef struct XRTC_NativeVideoFrameBufferOpaque XRTC_NativeVideoFrameBufferOpaque;
typedef struct XRTC_VopaVideoDecoderOpaque XRTC_VopaVideoDecoderOpaque;
typedef struct XRTC_VopaVideoEncoderOpaque XRTC_VopaVideoEncoderOpaque;
typedef struct XRTC_VopaVideoEncoderSelectorOpaque XRTC_VopaVideoEncoderSelectorOpaque;
typedef struct XRTC_EventLogOutputOpaque XRTC_EventLogOutputOpaque;

#pragma pack(push, 1)

/* Colour description of a frame, codes in ITU-T H.273 numbering; chroma
 * siting 0 unspecified, 1 collocated, 2 half. */
typedef struct XRTC_ColorSpace {
    int32_t primaries;
    int32_t transfer;
    int32_t matrix;
    int32_t range;
    int32_t chroma_siting_horizontal;
    int32_t chroma_siting_vertical;
    uint8_t has_hdr_metadata;
    float red_x, red_y, green_x, green_y, blue_x, blue_y, white_x, white_y;
    float luminance_max;
    float luminance_min;
    int32_t max_content_light_level;
    int32_t max_frame_average_light_level;
} XRTC_ColorSpace;

/* One video frame: what a sink receives, a track source is given and a
 * decoder returns. The buffer handle is borrowed for the call. */
typedef struct XRTC_VideoFrame {
    int64_t timestamp_us;   /* capture time, microseconds */
    uint32_t rtp_timestamp;
    int64_t ntp_time_ms;
    int64_t reserved1;
    uint16_t reserved2;
    int32_t rotation;       /* 0, 90, 180 or 270 */
    uint8_t has_color_space;
    XRTC_ColorSpace color_space;
    uint8_t reserved3[16];
    XRTC_VideoFrameBufferOpaque* buffer;
    int64_t processing_start_us; /* decoding, library clock; 0: unknown */
    int64_t processing_end_us;
} XRTC_VideoFrame;

/* One encoded frame handed to a decoder. */
typedef struct XRTC_VideoDecoder_DecodeInfo {
    XRTC_DataBufferOpaque* data;   /* borrowed for the call */
    uint8_t has_color_space;
    XRTC_ColorSpace color_space;
    uint32_t encoded_width;
    uint32_t encoded_height;
    int64_t render_time_ms;
    int32_t frame_type;            /* XRTC_VIDEO_FRAME_* */
    uint8_t missing_frames;
    uint8_t reserved1[11];
    int64_t ntp_time_ms;
    int64_t capture_time_ms;
    uint8_t reserved2[42];
    uint32_t rtp_timestamp;
} XRTC_VideoDecoder_DecodeInfo;

enum { XRTC_VIDEO_FRAME_KEY = 3, XRTC_VIDEO_FRAME_DELTA = 4 };

/* What a decoder is configured for. */
typedef struct XRTC_VideoDecoder_Settings {
    char codec_name[32];
    int32_t max_width;   /* 0: unknown */
    int32_t max_height;
    int32_t number_of_cores;
} XRTC_VideoDecoder_Settings;

typedef struct XRTC_VideoDecoder_Info {
    char implementation_name[64]; /* NUL-terminated */
    uint8_t is_hardware_accelerated;
} XRTC_VideoDecoder_Info;

/* What an encoder is set up for. */
typedef struct XRTC_VideoEncoder_Settings {
    char codec_name[32];
    int32_t width;
    int32_t height;
    int32_t max_framerate;
    int32_t start_bitrate_kbps;
    int32_t min_bitrate_kbps;
    int32_t max_bitrate_kbps;
    int32_t number_of_cores;
    int32_t max_payload_size;
} XRTC_VideoEncoder_Settings;

/* One encoded frame an encoder hands back. */
typedef struct XRTC_VideoEncoder_EncodedImage {
    XRTC_DataBufferOpaque* data; /* borrowed for the call; the bytes are copied */
    uint32_t rtp_timestamp;      /* the frame's, as given to Encode */
    int64_t capture_time_ms;
    int32_t width;
    int32_t height;
    uint8_t key_frame;
    int32_t qp;                  /* -1: unknown */
} XRTC_VideoEncoder_EncodedImage;

/* Local audio for XRTC_AudioSource_SendData. */
typedef struct XRTC_AudioData {
    const void* samples;      /* interleaved signed PCM */
    int32_t bits_per_sample;  /* 16 */
    int32_t sample_rate;
    uint64_t channels;
    uint64_t frames;
    int64_t timestamp_ms;     /* XRTC_AudioSink_GetCurrentTimestampMillis */
} XRTC_AudioData;

typedef struct XRTC_RtpCodecParameter {
    char key[64];
    char value[64];
} XRTC_RtpCodecParameter;

#define XRTC_MAX_CODEC_PARAMETERS 16
#define XRTC_MAX_RTP_CODECS 32
#define XRTC_MAX_RTP_ENCODINGS 8

/* A negotiated codec; texts NUL-terminated. */
typedef struct XRTC_RtpCodec {
    char name[32];
    int32_t kind; /* 0 audio, 1 video */
    int32_t payload_type;
    uint8_t has_clock_rate;
    int32_t clock_rate;
    uint8_t has_num_channels;
    int32_t num_channels;
    XRTC_RtpCodecParameter parameters[XRTC_MAX_CODEC_PARAMETERS];
    int32_t parameter_count;
} XRTC_RtpCodec;

/* A codec the sender is asked to use: a name, then what follows the kind in
 * an XRTC_RtpCodec. */
typedef struct XRTC_RtpRequestedCodec {
    char name[32];
    int32_t payload_type;
    uint8_t has_clock_rate;
    int32_t clock_rate;
    uint8_t has_num_channels;
    int32_t num_channels;
    XRTC_RtpCodecParameter parameters[XRTC_MAX_CODEC_PARAMETERS];
    int32_t parameter_count;
} XRTC_RtpRequestedCodec;

/* One encoding; -1 (or 0 for the doubles) leaves a limit unset. */
typedef struct XRTC_RtpEncoding {
    uint8_t active;
    int32_t max_bitrate_bps;
    int32_t min_bitrate_bps;
    double max_framerate;
    double scale_resolution_down_by;
    char rid[16];
} XRTC_RtpEncoding;

/* Degradation preferences. */
enum {
    XRTC_DEGRADATION_DISABLED = 0,
    XRTC_DEGRADATION_MAINTAIN_FRAMERATE = 1,
    XRTC_DEGRADATION_MAINTAIN_RESOLUTION = 2,
    XRTC_DEGRADATION_BALANCED = 3
};

/* A sender's RTP parameters. Written back, the encodings, the degradation
 * preference and a present requested codec are applied; the codec list is
 * the library's. */
typedef struct XRTC_RtpParameters {
    char transaction_id[64];
    char mid[64];
    XRTC_RtpCodec codecs[XRTC_MAX_RTP_CODECS];
    int32_t codec_count;
    int32_t degradation_preference;
    int32_t encoding_count;
    uint8_t reserved1[168];
    XRTC_RtpRequestedCodec requested_codec;
    uint8_t has_requested_codec;
    XRTC_RtpEncoding encodings[XRTC_MAX_RTP_ENCODINGS];
    uint8_t reserved2[78729];
} XRTC_RtpParameters;

/* Directions, in WebRTC's numbering. */
enum {
    XRTC_DIRECTION_SEND_RECV = 0,
    XRTC_DIRECTION_SEND_ONLY = 1,
    XRTC_DIRECTION_RECV_ONLY = 2,
    XRTC_DIRECTION_INACTIVE = 3
};

typedef struct XRTC_RtpTransceiverInit {
    int32_t direction;
    char stream_id[64]; /* empty: the track belongs to no stream */
} XRTC_RtpTransceiverInit;

#pragma pack(pop)

/* ---- Clocks ------------------------------------------------------------------- */

/* The library's clocks; only differences between readings mean anything. */
int64_t XRTC_VideoFrame_GetCurrentTimestampMicros(void);
int64_t XRTC_AudioSink_GetCurrentTimestampMillis(void);
/* Wall-clock time in the NTP era, milliseconds. */
int64_t XRTC_Clock_GetCurrentNtpTimeMS(void);

/* ---- Tracks ------------------------------------------------------------------- */

/* "audio" or "video". */
XRTC_StringOpaque* XRTC_MediaStreamTrack_GetKind(XRTC_MediaStreamTrackOpaque* track);
/* Borrowed. */
XRTC_StringOpaque* XRTC_MediaStreamTrack_GetId(XRTC_MediaStreamTrackOpaque* track);
/* The video side of a video track; borrowed; null for an audio track. */
XRTC_VideoTrackOpaque* XRTC_VideoTrack_From_MediaStreamTrack(XRTC_MediaStreamTrackOpaque* track);
XRTC_MediaStreamTrackOpaque* XRTC_VideoTrack_To_MediaStreamTrack(XRTC_VideoTrackOpaque* track);
XRTC_VideoTrackSourceOpaque* XRTC_VideoTrack_GetSource(XRTC_VideoTrackOpaque* track);
XRTC_MediaStreamTrackOpaque* XRTC_AudioTrack_To_MediaStreamTrack(XRTC_AudioTrackOpaque* track);

/* A local track on a source; null when the source is missing. */
XRTC_VideoTrackOpaque* XRTC_PeerConnectionFactory_CreateVideoTrack(XRTC_PeerConnectionFactoryOpaque* factory,
                                                                   const char* id,
                                                                   XRTC_VideoTrackSourceOpaque* source);
XRTC_AudioTrackOpaque* XRTC_PeerConnectionFactory_CreateAudioTrack(XRTC_PeerConnectionFactoryOpaque* factory,
                                                                   const char* id, XRTC_AudioSourceOpaque* source);

/* ---- Video sources and sinks ------------------------------------------------ */

/* A source the program feeds with XRTC_VideoTrackSource_DeliverFrame. */
XRTC_VideoTrackSourceOpaque* XRTC_VideoTrackSource_Create(void);
/* The sink receives the source's frames until its last reference goes; that
 * release waits for a frame being delivered, so it must not come from the
 * sink's own OnFrame. */
XRTC_ErrorOpaque* XRTC_VideoTrackSource_AddSink(XRTC_VideoTrackSourceOpaque* source, XRTC_VideoSinkOpaque* sink);
/* Hands one frame to the source's sinks and tracks; only sources made by
 * XRTC_VideoTrackSource_Create take frames. */
XRTC_ErrorOpaque* XRTC_VideoTrackSource_DeliverFrame(XRTC_VideoTrackSourceOpaque* source,
                                                     const XRTC_VideoFrame* frame);

XRTC_VideoSinkOpaque* XRTC_VideoSink_Create(void);
/* On the thread that delivers the frame; the record lives for the call. The
 * sink keeps the registration. */
typedef void (*XRTC_VideoSink_OnFrame_Fn)(void* context, const XRTC_VideoFrame* frame);
void* XRTC_AddCallback_VideoSink_OnFrame(XRTC_VideoSinkOpaque* sink, void* context,
                                         XRTC_VideoSink_OnFrame_Fn function);

/* ---- Frame buffers -------------------------------------------------------------- */

/* A frame whose pixels the program holds: the library passes it on as it
 * is. */
XRTC_NativeVideoFrameBufferOpaque* XRTC_NativeVideoFrameBuffer_Create(void* owner);
void XRTC_NativeVideoFrameBuffer_SetUserData(XRTC_NativeVideoFrameBufferOpaque* buffer, void* user_data);
void* XRTC_NativeVideoFrameBuffer_GetUserData(XRTC_NativeVideoFrameBufferOpaque* buffer);
void XRTC_NativeVideoFrameBuffer_SetResolution(XRTC_NativeVideoFrameBufferOpaque* buffer, int32_t width,
                                               int32_t height);
/* The frame buffer the library passes around: it shares the native buffer. */
XRTC_VideoFrameBufferOpaque* XRTC_NativeVideoFrameBuffer_ToVideoFrameBuffer(XRTC_NativeVideoFrameBufferOpaque* buffer);
/* The native buffer behind a frame buffer; null for one of the library's. */
XRTC_NativeVideoFrameBufferOpaque* XRTC_NativeVideoFrameBuffer_FromVideoFrameBuffer(
    XRTC_VideoFrameBufferOpaque* buffer);
/* Called once, on whichever thread drops the buffer's last reference, the
 * library's included. The buffer keeps the registration. */
typedef void (*XRTC_NativeVideoFrameBuffer_OnDelete_Fn)(void* context);
void* XRTC_AddCallback_NativeVideoFrameBuffer_OnDelete(XRTC_NativeVideoFrameBufferOpaque* buffer, void* context,
                                                       XRTC_NativeVideoFrameBuffer_OnDelete_Fn function);
int32_t XRTC_VideoFrameBuffer_GetWidth(XRTC_VideoFrameBufferOpaque* buffer);
int32_t XRTC_VideoFrameBuffer_GetHeight(XRTC_VideoFrameBufferOpaque* buffer);

/* ---- Audio sources and the audio device ----------------------------------- */

/* A source the program feeds with XRTC_AudioSource_SendData. */
XRTC_AudioSourceOpaque* XRTC_AudioSource_Create(void);
/* 16-bit samples in 10 ms pieces; passed on as they are. */
XRTC_ErrorOpaque* XRTC_AudioSource_SendData(XRTC_AudioSourceOpaque* source, const XRTC_AudioData* data);

/* An audio device that plays nothing by itself: the program pulls the mixed
 * playout audio with XRTC_AudioDeviceModule_Pull. */
XRTC_VopaAudioDeviceModuleOpaque* XRTC_VopaAudioDeviceModule_Create(void);
/* Fills `buffer` with frames x channels x bits/8 bytes of interleaved signed
 * PCM of the playout mix: 16 bits, 1 to 8 channels, a rate in whole 100 Hz
 * and a whole number of 10 ms chunks. False, the buffer untouched, for
 * other requests or while playout is off. */
bool XRTC_AudioDeviceModule_Pull(XRTC_VopaAudioDeviceModuleOpaque* module, int32_t bits_per_sample,
                                 int32_t sample_rate, int32_t channels, int32_t frames, void* buffer);

/* Opus and the other built-in audio decoders. */
XRTC_VopaAudioDecoderFactoryOpaque* XRTC_VopaAudioDecoderFactory_Create(void);
/* Pairs (codec, maximum average bitrate in bits per second) of codecs offered
 * besides stereo Opus: codec 2 Opus 5.1, 3 Opus 7.1; other codecs are
 * ignored. Taken before the factory is handed to a peer-connection factory. */
void XRTC_VopaAudioDecoderFactory_SetCodecs(XRTC_VopaAudioDecoderFactoryOpaque* factory, const int32_t* pairs,
                                            int32_t count);

/* ---- Transceivers, senders, receivers ---------------------------------------- */

/* A transceiver for a local track; null and *error set when refused. */
XRTC_RtpTransceiverOpaque* XRTC_PeerConnection_AddTransceiver(XRTC_PeerConnectionOpaque* connection,
                                                              XRTC_MediaStreamTrackOpaque* track,
                                                              const XRTC_RtpTransceiverInit* init,
                                                              XRTC_ErrorOpaque** error);
/* Fills up to `capacity` places, in the connection's order, and returns how
 * many were filled. */
int32_t XRTC_PeerConnection_GetTransceivers(XRTC_PeerConnectionOpaque* connection,
                                            XRTC_RtpTransceiverOpaque** transceivers, int32_t capacity);
void XRTC_PeerConnection_SetAudioPlayout(XRTC_PeerConnectionOpaque* connection, bool playout);
/* Bits per second; 0 leaves a value unset. */
XRTC_ErrorOpaque* XRTC_PeerConnection_SetBitrate(XRTC_PeerConnectionOpaque* connection, int32_t min_bps,
                                                 int32_t max_bps, int32_t start_bps);

/* A remote track arrived with its transceiver, or went; the connection
 * keeps the registrations. */
typedef void (*XRTC_PeerConnection_OnTrack_Fn)(void* context, XRTC_RtpTransceiverOpaque* transceiver);
typedef void (*XRTC_PeerConnection_OnRemoveTrack_Fn)(void* context, XRTC_RtpReceiverOpaque* receiver);
void* XRTC_AddCallback_PeerConnection_OnTrack(XRTC_PeerConnectionOpaque* connection, void* context,
                                              XRTC_PeerConnection_OnTrack_Fn function);
void* XRTC_AddCallback_PeerConnection_OnRemoveTrack(XRTC_PeerConnectionOpaque* connection, void* context,
                                                    XRTC_PeerConnection_OnRemoveTrack_Fn function);

XRTC_RtpSenderOpaque* XRTC_RtpTransceiver_GetSender(XRTC_RtpTransceiverOpaque* transceiver);
XRTC_RtpReceiverOpaque* XRTC_RtpTransceiver_GetReceiver(XRTC_RtpTransceiverOpaque* transceiver);

/* Zero-filled for a null handle. */
XRTC_RtpParameters XRTC_RtpSender_GetParameters(XRTC_RtpSenderOpaque* sender);
/* A requested codec must be one of the negotiated ones; the change takes
 * effect with the next negotiation, which the library asks for. */
XRTC_ErrorOpaque* XRTC_RtpSender_SetParameters(XRTC_RtpSenderOpaque* sender, const XRTC_RtpParameters* parameters);
/* Null when the sender has none. */
XRTC_MediaStreamTrackOpaque* XRTC_RtpSender_GetTrack(XRTC_RtpSenderOpaque* sender);
XRTC_ErrorOpaque* XRTC_RtpSender_SetDegredationPreference(XRTC_RtpSenderOpaque* sender, int32_t preference);
/* The selector is asked about the sender's video encoder from then on. */
XRTC_ErrorOpaque* XRTC_RtpSender_SetVopaVideoEncoderSelector(XRTC_RtpSenderOpaque* sender,
                                                             XRTC_VopaVideoEncoderSelectorOpaque* selector);

XRTC_MediaStreamTrackOpaque* XRTC_RtpReceiver_GetTrack(XRTC_RtpReceiverOpaque* receiver);
XRTC_ErrorOpaque* XRTC_RtpReceiver_SetJitterBufferMinimumDelay(XRTC_RtpReceiverOpaque* receiver, double seconds);

/* ---- Video formats ------------------------------------------------------------- */

/* A codec name with `count` parameters. */
XRTC_SdpVideoFormatOpaque* XRTC_SdpVideoFormat_Create(XRTC_StringOpaque* name, int32_t count,
                                                      XRTC_StringOpaque* const* keys,
                                                      XRTC_StringOpaque* const* values);
XRTC_StringOpaque* XRTC_SdpVideoFormat_GetName(XRTC_SdpVideoFormatOpaque* format);

/* ---- Program-implemented video decoders ------------------------------------- */

/* Asks the program for its formats and decoders. A format for which the
 * program makes no decoder is decoded by the library's own. */
XRTC_VopaVideoDecoderFactoryOpaque* XRTC_VopaVideoDecoderFactory_Create(void* owner);
int32_t XRTC_VopaVideoDecoderFactory_GetNumBuiltInSupportedVideoFormats(void);
/* Fills up to `count` places with new format handles; returns how many. */
int32_t XRTC_VopaVideoDecoderFactory_GetBuiltInSupportedVideoFormats(int32_t count,
                                                                     XRTC_SdpVideoFormatOpaque** formats);
/* Fills at most `count` places from 0, handing over their references; the
 * rest stay null. */
typedef void (*XRTC_VopaVideoDecoderFactory_OnGetSupportedFormats_Fn)(void* context, int32_t count,
                                                                    XRTC_SdpVideoFormatOpaque** formats);
/* The format is borrowed; *decoder is the program's decoder (the library
 * adds its own reference) or stays null. */
typedef void (*XRTC_VopaVideoDecoderFactory_OnCreateVideoDecoder_Fn)(void* context,
                                                                   XRTC_SdpVideoFormatOpaque* format,
                                                                   XRTC_VopaVideoDecoderOpaque** decoder);
void* XRTC_AddCallback_VopaVideoDecoderFactory_OnGetSupportedFormats(
    XRTC_VopaVideoDecoderFactoryOpaque* factory, void* context,
    XRTC_VopaVideoDecoderFactory_OnGetSupportedFormats_Fn function);
void* XRTC_AddCallback_VopaVideoDecoderFactory_OnCreateVideoDecoder(
    XRTC_VopaVideoDecoderFactoryOpaque* factory, void* context,
    XRTC_VopaVideoDecoderFactory_OnCreateVideoDecoder_Fn function);

/* Result codes of a decode. */
typedef int32_t XRTC_Video_ErrorCode;
enum { XRTC_VIDEO_DECODED = 0, XRTC_VIDEO_NO_PICTURE = 3, XRTC_VIDEO_FAILED = 4 };

XRTC_VopaVideoDecoderOpaque* XRTC_VopaVideoDecoder_Create(void* owner);
void XRTC_VopaVideoDecoder_SetDecoderInfo(XRTC_VopaVideoDecoderOpaque* decoder, const XRTC_VideoDecoder_Info* info);
/* Inside Decode: hands back one decoded frame. */
XRTC_ErrorOpaque* XRTC_VopaVideoDecoder_Decoded(XRTC_VopaVideoDecoderOpaque* decoder, const XRTC_VideoFrame* frame,
                                                int64_t decode_time_ms, int32_t reserved);
/* On the library's decoding thread, one call at a time. OnWebrtcDone comes
 * once, last: the library never uses the decoder again. */
typedef void (*XRTC_VopaVideoDecoder_Configure_Fn)(void* context, const XRTC_VideoDecoder_Settings* settings,
                                                  bool* ready);
typedef void (*XRTC_VopaVideoDecoder_Decode_Fn)(void* context, const XRTC_VideoDecoder_DecodeInfo* info,
                                               XRTC_Video_ErrorCode* result);
typedef void (*XRTC_VopaVideoDecoder_Event_Fn)(void* context);
void* XRTC_AddCallback_VopaVideoDecoder_Configure(XRTC_VopaVideoDecoderOpaque* decoder, void* context,
                                                  XRTC_VopaVideoDecoder_Configure_Fn function);
void* XRTC_AddCallback_VopaVideoDecoder_Decode(XRTC_VopaVideoDecoderOpaque* decoder, void* context,
                                               XRTC_VopaVideoDecoder_Decode_Fn function);
void* XRTC_AddCallback_VopaVideoDecoder_Release(XRTC_VopaVideoDecoderOpaque* decoder, void* context,
                                                XRTC_VopaVideoDecoder_Event_Fn function);
void* XRTC_AddCallback_VopaVideoDecoder_OnWebrtcDone(XRTC_VopaVideoDecoderOpaque* decoder, void* context,
                                                     XRTC_VopaVideoDecoder_Event_Fn function);

/* ---- Program-implemented video encoders ------------------------------------- */

/* Asks the program for its formats and encoders. A format for which the
 * program makes no encoder is encoded by the library's own, which cannot
 * read native frame buffers. */
XRTC_VopaVideoEncoderFactoryOpaque* XRTC_VopaVideoEncoderFactory_Create(void* owner);
int32_t XRTC_VopaVideoEncoderFactory_GetNumBuiltInSupportedVideoFormats(void);
int32_t XRTC_VopaVideoEncoderFactory_GetBuiltInSupportedVideoFormats(int32_t count,
                                                                     XRTC_SdpVideoFormatOpaque** formats);
typedef void (*XRTC_VopaVideoEncoderFactory_OnGetSupportedFormats_Fn)(void* context, int32_t count,
                                                                    XRTC_SdpVideoFormatOpaque** formats);
typedef void (*XRTC_VopaVideoEncoderFactory_OnCreateVideoEncoder_Fn)(void* context,
                                                                   XRTC_SdpVideoFormatOpaque* format,
                                                                   XRTC_VopaVideoEncoderOpaque** encoder);
void* XRTC_AddCallback_VopaVideoEncoderFactory_OnGetSupportedFormats(
    XRTC_VopaVideoEncoderFactoryOpaque* factory, void* context,
    XRTC_VopaVideoEncoderFactory_OnGetSupportedFormats_Fn function);
void* XRTC_AddCallback_VopaVideoEncoderFactory_OnCreateVideoEncoder(
    XRTC_VopaVideoEncoderFactoryOpaque* factory, void* context,
    XRTC_VopaVideoEncoderFactory_OnCreateVideoEncoder_Fn function);

/* Result codes of the encoder calls, in WebRTC's numbering. */
enum { XRTC_VIDEO_ENCODER_OK = 0, XRTC_VIDEO_ENCODER_ERROR = -1, XRTC_VIDEO_ENCODER_FAILURE = -13 };

/* The encoder receives native frame buffers as they are. */
XRTC_VopaVideoEncoderOpaque* XRTC_VopaVideoEncoder_Create(void* owner);
/* Inside Encode, or later from any thread until Release. */
XRTC_ErrorOpaque* XRTC_VopaVideoEncoder_Encoded(XRTC_VopaVideoEncoderOpaque* encoder,
                                                const XRTC_VideoEncoder_EncodedImage* image);
/* On the library's encoding thread, one call at a time; OnWebrtcDone comes
 * once, last. */
typedef void (*XRTC_VopaVideoEncoder_InitEncode_Fn)(void* context, const XRTC_VideoEncoder_Settings* settings,
                                                   int32_t* result);
typedef void (*XRTC_VopaVideoEncoder_Encode_Fn)(void* context, const XRTC_VideoFrame* frame, bool key_frame,
                                               int32_t* result);
typedef void (*XRTC_VopaVideoEncoder_SetRates_Fn)(void* context, uint32_t bitrate_bps, double framerate);
typedef void (*XRTC_VopaVideoEncoder_Event_Fn)(void* context);
void* XRTC_AddCallback_VopaVideoEncoder_InitEncode(XRTC_VopaVideoEncoderOpaque* encoder, void* context,
                                                   XRTC_VopaVideoEncoder_InitEncode_Fn function);
void* XRTC_AddCallback_VopaVideoEncoder_Encode(XRTC_VopaVideoEncoderOpaque* encoder, void* context,
                                               XRTC_VopaVideoEncoder_Encode_Fn function);
void* XRTC_AddCallback_VopaVideoEncoder_SetRates(XRTC_VopaVideoEncoderOpaque* encoder, void* context,
                                                 XRTC_VopaVideoEncoder_SetRates_Fn function);
void* XRTC_AddCallback_VopaVideoEncoder_Release(XRTC_VopaVideoEncoderOpaque* encoder, void* context,
                                                XRTC_VopaVideoEncoder_Event_Fn function);
void* XRTC_AddCallback_VopaVideoEncoder_OnWebrtcDone(XRTC_VopaVideoEncoderOpaque* encoder, void* context,
                                                     XRTC_VopaVideoEncoder_Event_Fn function);

/* Asked, on the encoding thread, which encoder a sender should use. An
 * answer is a new format handle (its reference passes to the library) or
 * null to keep the current encoder. */
XRTC_VopaVideoEncoderSelectorOpaque* XRTC_VopaVideoEncoderSelector_Create(void* owner);
typedef void (*XRTC_VopaVideoEncoderSelector_OnCurrentEncoder_Fn)(void* context, XRTC_SdpVideoFormatOpaque* format);
typedef void (*XRTC_VopaVideoEncoderSelector_OnAvailableBitrate_Fn)(void* context, int64_t bitrate_bps,
                                                                   XRTC_SdpVideoFormatOpaque** answer);
typedef void (*XRTC_VopaVideoEncoderSelector_OnResolutionChange_Fn)(void* context, int32_t width, int32_t height,
                                                                   XRTC_SdpVideoFormatOpaque** answer);
typedef void (*XRTC_VopaVideoEncoderSelector_OnEncoderBroken_Fn)(void* context, XRTC_SdpVideoFormatOpaque** answer);
void* XRTC_AddCallback_VopaVideoEncoderSelector_OnCurrentEncoder(
    XRTC_VopaVideoEncoderSelectorOpaque* selector, void* context,
    XRTC_VopaVideoEncoderSelector_OnCurrentEncoder_Fn function);
void* XRTC_AddCallback_VopaVideoEncoderSelector_OnAvailableBitrate(
    XRTC_VopaVideoEncoderSelectorOpaque* selector, void* context,
    XRTC_VopaVideoEncoderSelector_OnAvailableBitrate_Fn function);
void* XRTC_AddCallback_VopaVideoEncoderSelector_OnResolutionChange(
    XRTC_VopaVideoEncoderSelectorOpaque* selector, void* context,
    XRTC_VopaVideoEncoderSelector_OnResolutionChange_Fn function);
void* XRTC_AddCallback_VopaVideoEncoderSelector_OnEncoderBroken(
    XRTC_VopaVideoEncoderSelectorOpaque* selector, void* context,
    XRTC_VopaVideoEncoderSelector_OnEncoderBroken_Fn function);

/* ---- RTC event log ------------------------------------------------------------ */

/* Where a connection's RTC event log goes; the program writes it. */
XRTC_EventLogOutputOpaque* XRTC_EventLogOutput_Create(void* owner);
/* On the library's event-log thread; the bytes live for the call. */
typedef void (*XRTC_EventLogOutput_OnWrite_Fn)(void* context, const uint8_t* data, size_t length);
typedef void (*XRTC_EventLogOutput_IsActive_Fn)(void* context, bool* active);
typedef void (*XRTC_EventLogOutput_OnFlush_Fn)(void* context);
void* XRTC_AddCallback_EventLogOutput_OnWrite(XRTC_EventLogOutputOpaque* output, void* context,
                                              XRTC_EventLogOutput_OnWrite_Fn function);
/* Without an answer the output counts as inactive and the log stops. */
void* XRTC_AddCallback_EventLogOutput_IsActive(XRTC_EventLogOutputOpaque* output, void* context,
                                               XRTC_EventLogOutput_IsActive_Fn function);
void* XRTC_AddCallback_EventLogOutput_OnFlush(XRTC_EventLogOutputOpaque* output, void* context,
                                              XRTC_EventLogOutput_OnFlush_Fn function);
/* Starts the connection's event log, written every `output_period_ms`
 * milliseconds; refused while one runs, once the connection is closed, and
 * always by a libwebrtc built without the event log (Debian's is). */
XRTC_ErrorOpaque* XRTC_StartRtcEventLog(XRTC_PeerConnectionOpaque* connection, XRTC_EventLogOutputOpaque* output,
                                        int64_t output_period_ms);

#ifdef __cplusplus
}
#endif

#endif /* VOPA_PLATFORM_XRTC_XRTC_H_ */
