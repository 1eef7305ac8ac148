#ifndef VOPA_PLATFORM_XRTC_XRTC_H_
#define VOPA_PLATFORM_XRTC_XRTC_H_

/*
 * The xrtc engine: peer connections and data channels behind a plain C
 * interface.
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

#ifdef __cplusplus
}
#endif

#endif /* VOPA_PLATFORM_XRTC_XRTC_H_ */
