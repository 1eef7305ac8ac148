// Calls made wrongly fail with an error or a null result, never a crash.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/testing/xrtc_peer.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform {
namespace {

using testing::XrtcEvents;
using testing::XrtcHandle;
using testing::XrtcPeer;

// True when `result` is an error, which it releases.
bool Refused(XRTC_ErrorOpaque* result) {
    // The error state is read before the release, which may destroy the object. A null result
    // counts as no error and may be released too, so this also serves to discard results.
    const bool error = XRTC_IsError(result);
    XRTC_Object_Release(result);
    return error;
}

// A valid callback for state hooks, used where the missing object, not a missing callback, must be
// the cause of the refusal.
void Ignore(void*, int32_t) {}

// A connection that never connects, one that is closed, and a channel on
// the first that never opens, besides one that is closed.
struct Handles {
    // The members below are already built when this body runs, so both connections exist. It fills
    // the two plain records, which have no initialisers of their own, and then brings the channels
    // and connections into the states the cases need.
    Handles() {
        XRTC_DataChannel_DataChannelInit_SetDefaults(&init);
        XRTC_PeerConnectionFactory_RTCConfiguration_Init(&configuration);
        configuration.networks = XRTC_NETWORKS_LOOPBACK;
        connecting = open.CreateDataChannel("connecting");
        closing = open.CreateDataChannel("closing");
        // Refused is called here just to release the result. The cases that close a second time
        // depend on this first close having taken effect.
        Refused(XRTC_DataChannel_Close(closing.get()));
        Refused(XRTC_PeerConnection_Close(closed.connection()));
        message = XrtcHandle(XRTC_DataBuffer_Create(3));
    }

    // Members are destroyed in reverse order: the channels go before their connections, and the
    // connections before the factory and the events they were built with. Keep new members in that
    // order.
    XrtcEvents events;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
    XrtcPeer open{factory.get(), events};
    XrtcPeer closed{factory.get(), events};
    XRTC_DataChannelInit init;
    XRTC_RTCConfiguration configuration;
    XrtcHandle<XRTC_DataChannelOpaque> connecting;
    XrtcHandle<XRTC_DataChannelOpaque> closing;
    XrtcHandle<XRTC_DataBufferOpaque> message;
};

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters and digits. The function makes the wrong call and returns true when the library
// turned it down as expected.
struct BadUse {
    const char* name;
    std::function<bool(Handles&)> refused;
};

// Logging is turned off because errors are provoked on purpose. The live count in TearDown makes
// each case a leak check as well: a refused call must not leave an object behind.
class XrtcBadUseTest : public ::testing::TestWithParam<BadUse> {
protected:
    void SetUp() override { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE); }
    void TearDown() override { EXPECT_EQ(XRTC_Object_GetLiveCount(), 0); }
};

TEST_P(XrtcBadUseTest, IsRefused) {
    {
        Handles handles;
        // Without a working connection and channel, many cases would be refused for the wrong
        // reason and pass without testing anything.
        ASSERT_TRUE(handles.open.connection());
        ASSERT_TRUE(handles.connecting);
        EXPECT_TRUE(GetParam().refused(handles));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, XrtcBadUseTest,
    ::testing::Values(
        BadUse{"ReferencesOfNoObject",
               [](Handles&) {
                   // There is no result to inspect; the case passes if both calls return.
                   XRTC_Object_AddRef(nullptr);
                   XRTC_Object_Release(nullptr);
                   return true;
               }},
        BadUse{"StringOfNoText", [](Handles&) { return XRTC_String_Create(nullptr) == nullptr; }},
        BadUse{"TextOfNoString",
               [](Handles&) { return XRTC_String_GetData(nullptr) == nullptr && XRTC_String_Length(nullptr) == 0; }},
        BadUse{"NoErrorIsNoError",
               [](Handles&) { return !XRTC_IsError(nullptr) && XRTC_Error_ToString(nullptr) == nullptr; }},
        BadUse{"StringIsNoError",
               [](Handles&) {
                   // A live object of another kind, so the check must tell errors apart by type
                   // and not merely by the pointer being non-null.
                   XrtcHandle<XRTC_StringOpaque> text(XRTC_String_Create("text"));
                   return !XRTC_IsError(text.get());
               }},
        BadUse{"FieldTrialsOfNoText", [](Handles&) { return Refused(XRTC_FieldTrial_Set(nullptr)); }},
        BadUse{"MalformedFieldTrials", [](Handles&) { return Refused(XRTC_FieldTrial_Set("no-separator")); }},
        BadUse{"LogHookOnNoLogging",
               [](Handles&) {
                   // The callback is valid, which leaves the null object in the first argument as
                   // the reason for the null registration.
                   return XRTC_AddCallback_Logging_OnLog(nullptr, nullptr, [](void*, const char*, int32_t) {}) ==
                          nullptr;
               }},
        BadUse{"InitOfNoRecord",
               [](Handles&) {
                   // As with the null references, returning at all is the whole test.
                   XRTC_PeerConnectionFactory_RTCConfiguration_Init(nullptr);
                   return true;
               }},
        BadUse{"ConnectionOfNoFactory",
               [](Handles& h) {
                   return XRTC_PeerConnectionFactory_CreatePeerConnection(nullptr, &h.configuration) == nullptr;
               }},
        BadUse{"ConnectionOfNoRecord",
               [](Handles& h) { return XRTC_PeerConnectionFactory_CreatePeerConnection(h.factory.get(), nullptr) == nullptr; }},
        BadUse{"ConnectionOfUninitialisedRecord",
               [](Handles& h) {
                   // Zeroed by the language and never passed to RTCConfiguration_Init, unlike the
                   // record in Handles. The library must tell the two apart rather than take zeros
                   // as settings.
                   XRTC_RTCConfiguration zeros{};
                   return XRTC_PeerConnectionFactory_CreatePeerConnection(h.factory.get(), &zeros) == nullptr;
               }},
        BadUse{"MalformedDescription",
               [](Handles&) {
                   XRTC_SessionDescriptionOpaque* description = nullptr;
                   XRTC_StringOpaque* message = nullptr;
                   // Both outputs start as null, so the checks below show what the call wrote: no
                   // description, but a message with the reason.
                   const bool created = XRTC_SessionDescription_Create(XRTC_SDP_OFFER, "v=0\r\ngarbage\r\n",
                                                                       &description, &message);
                   // The length of a null string is 0, so a missing message fails here in the same
                   // way as an empty one. It is read before the release.
                   const bool explained = XRTC_String_Length(message) > 0;
                   XRTC_Object_Release(message);
                   return !created && description == nullptr && explained;
               }},
        BadUse{"DescriptionOfUnknownType",
               [](Handles&) {
                   XRTC_SessionDescriptionOpaque* description = nullptr;
                   XRTC_StringOpaque* message = nullptr;
                   // No description type has the value 9. The message is released whether or not
                   // one was given, and its text is not checked.
                   const bool created = XRTC_SessionDescription_Create(9, "v=0\r\n", &description, &message);
                   XRTC_Object_Release(message);
                   return !created && description == nullptr;
               }},
        BadUse{"DescriptionOfNoText",
               [](Handles&) {
                   // The output pointers are null as well, so the call must also manage without a
                   // place for its message.
                   return !XRTC_SessionDescription_Create(XRTC_SDP_OFFER, nullptr, nullptr, nullptr);
               }},
        BadUse{"NoDescription",
               [](Handles&) {
                   // Getters that return an object answer null, and those that return an
                   // enumeration answer -1, so that no real value is mistaken for "nothing".
                   return XRTC_SessionDescription_GetSDP(nullptr) == nullptr &&
                          XRTC_SessionDescription_GetType(nullptr) == -1;
               }},
        BadUse{"UnknownDescriptionTypes",
               [](Handles&) {
                   // "offers" is one letter longer than a valid name, which shows that the whole
                   // text must match and not just its beginning.
                   return XRTC_SDPType_ToString(7) == nullptr && XRTC_SDPType_FromString("offers") == -1 &&
                          XRTC_SDPType_FromString(nullptr) == -1;
               }},
        BadUse{"MalformedCandidate",
               [](Handles&) {
                   // Starts as null, so Refused(error) can be true only if the call stored an
                   // error here; a null candidate by itself is not enough.
                   XRTC_ErrorOpaque* error = nullptr;
                   XRTC_IceCandidateOpaque* candidate =
                       XRTC_IceCandidate_Create("0", 0, "candidate:1 1 udp nonsense", &error);
                   return candidate == nullptr && Refused(error);
               }},
        BadUse{"CandidateOfNoText",
               [](Handles&) {
                   XRTC_ErrorOpaque* error = nullptr;
                   // Both the media id and the candidate text are missing, and the failure still
                   // has to be explained through `error`.
                   return XRTC_IceCandidate_Create(nullptr, 0, nullptr, &error) == nullptr && Refused(error);
               }},
        BadUse{"NoCandidate",
               [](Handles&) {
                   // The line index answers -1 because 0 is the index of the first media section.
                   return XRTC_IceCandidate_GetSDP(nullptr) == nullptr &&
                          XRTC_IceCandidate_GetSDPMid(nullptr) == nullptr &&
                          XRTC_IceCandidate_GetSDPMLineIndex(nullptr) == -1 &&
                          XRTC_IceCandidate_GetCricketCandidate(nullptr) == nullptr;
               }},
        BadUse{"CandidateBeforeRemoteDescription",
               [](Handles& h) {
                   // The candidate is well formed, and the handle is tested first to prove that it
                   // parsed. The refusal must then come from the connection, which has no remote
                   // description yet.
                   XRTC_ErrorOpaque* error = nullptr;
                   XrtcHandle<XRTC_IceCandidateOpaque> candidate(XRTC_IceCandidate_Create(
                       "0", 0, "candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host", &error));
                   return candidate && Refused(XRTC_PeerConnection_AddIceCandidate(h.open.connection(), candidate.get()));
               }},
        BadUse{"OperationsOnNoConnection",
               [](Handles& h) {
                   // Ours besides the library's, which the first refusal drops.
                   XrtcHandle<XRTC_SessionDescriptionObserverOpaque> observer(XRTC_SessionDescriptionObserver_Create());
                   XRTC_Object_AddRef(observer.get());
                   // A real record, so that the null connection is what gets refused.
                   XRTC_BandwidthEstimationSettings settings{1};
                   // The chain stops at the first call that is not refused, so a failure names the
                   // case but not the call.
                   const bool refused =
                       Refused(XRTC_PeerConnection_CreateOffer(nullptr, observer.get())) &&
                       Refused(XRTC_PeerConnection_CreateAnswer(nullptr, observer.get())) &&
                       Refused(XRTC_PeerConnection_SetLocalDescription(nullptr, nullptr, observer.get())) &&
                       Refused(XRTC_PeerConnection_SetRemoteDescription(nullptr, nullptr, observer.get())) &&
                       Refused(XRTC_PeerConnection_AddIceCandidate(nullptr, nullptr)) &&
                       Refused(XRTC_PeerConnection_SetConfiguration(nullptr, &h.configuration)) &&
                       Refused(XRTC_PeerConnection_ReconfigureBandwidthEstimation(nullptr, &settings)) &&
                       Refused(XRTC_PeerConnection_RequestStats(nullptr)) &&
                       Refused(XRTC_PeerConnection_Close(nullptr)) &&
                       XRTC_PeerConnection_GetLocalDescription(nullptr) == nullptr &&
                       XRTC_PeerConnection_GetSignalingState(nullptr) == -1 &&
                       XRTC_PeerConnection_GetConnectionState(nullptr) == -1 &&
                       XRTC_PeerConnection_GetIceConnectionState(nullptr) == -1 &&
                       XRTC_PeerConnection_CreateDataChannel(nullptr, "x", &h.init) == nullptr &&
                       XRTC_AddCallback_PeerConnection_OnConnectionChange(nullptr, nullptr, &Ignore) == nullptr;
                   return refused;
               }},
        BadUse{"MissingArgumentsOfAConnection",
               [](Handles& h) {
                   // The connection is open, so each call here can be refused only for its own
                   // null argument. In the last one that is the callback.
                   XRTC_PeerConnectionOpaque* connection = h.open.connection();
                   return Refused(XRTC_PeerConnection_CreateOffer(connection, nullptr)) &&
                          Refused(XRTC_PeerConnection_SetLocalDescription(connection, nullptr, nullptr)) &&
                          Refused(XRTC_PeerConnection_AddIceCandidate(connection, nullptr)) &&
                          Refused(XRTC_PeerConnection_SetConfiguration(connection, nullptr)) &&
                          Refused(XRTC_PeerConnection_ReconfigureBandwidthEstimation(connection, nullptr)) &&
                          XRTC_PeerConnection_CreateDataChannel(connection, nullptr, &h.init) == nullptr &&
                          XRTC_PeerConnection_CreateDataChannel(connection, "x", nullptr) == nullptr &&
                          XRTC_AddCallback_PeerConnection_OnConnectionChange(connection, nullptr, nullptr) == nullptr;
               }},
        BadUse{"UninitialisedRecordForAConnection",
               [](Handles& h) {
                   // The same zeroed record as in ConnectionOfUninitialisedRecord, now given to a
                   // connection that already exists.
                   XRTC_RTCConfiguration zeros{};
                   return Refused(XRTC_PeerConnection_SetConfiguration(h.open.connection(), &zeros));
               }},
        BadUse{"ContradictoryChannelSettings",
               [](Handles& h) {
                   // A copy of the default settings with two limits added. WebRTC lets a channel
                   // bound either its retransmissions or the time spent on them, not both, so 1
                   // retransmission together with 100 ms is refused.
                   XRTC_DataChannelInit init = h.init;
                   init.max_retransmits = 1;
                   init.max_retransmit_time_ms = 100;
                   return XRTC_PeerConnection_CreateDataChannel(h.open.connection(), "x", &init) == nullptr;
               }},
        BadUse{"SecondCloseOfAConnection", [](Handles& h) { return Refused(XRTC_PeerConnection_Close(h.closed.connection())); }},
        BadUse{"OperationsOnAClosedConnection",
               [](Handles& h) {
                   XRTC_PeerConnectionOpaque* connection = h.closed.connection();
                   XrtcHandle<XRTC_SessionDescriptionObserverOpaque> observer(XRTC_SessionDescriptionObserver_Create());
                   // A refused CreateOffer drops one reference to the observer. This extra one
                   // leaves the handle with its own to release at the end of the case.
                   XRTC_Object_AddRef(observer.get());
                   // Closed is not the same as null: the state query still works and reports
                   // XRTC_SIGNALING_CLOSED, not the -1 given for no connection.
                   const bool refused = Refused(XRTC_PeerConnection_CreateOffer(connection, observer.get())) &&
                                        Refused(XRTC_PeerConnection_SetConfiguration(connection, &h.configuration)) &&
                                        XRTC_PeerConnection_CreateDataChannel(connection, "x", &h.init) == nullptr &&
                                        XRTC_PeerConnection_GetSignalingState(connection) == XRTC_SIGNALING_CLOSED;
                   return refused;
               }},
        BadUse{"SendBeforeTheChannelOpens",
               [](Handles& h) { return Refused(XRTC_DataChannel_SendAsync(h.connecting.get(), h.message.get())); }},
        BadUse{"SendOnAClosedChannel",
               [](Handles& h) { return Refused(XRTC_DataChannel_SendAsync(h.closing.get(), h.message.get())); }},
        BadUse{"SecondCloseOfAChannel", [](Handles& h) { return Refused(XRTC_DataChannel_Close(h.closing.get())); }},
        BadUse{"SendOfNoMessage",
               [](Handles& h) { return Refused(XRTC_DataChannel_SendAsync(h.connecting.get(), nullptr)); }},
        BadUse{"NoChannel",
               [](Handles& h) {
                   // The message is a real buffer of 3 bytes, so the send fails for want of a
                   // channel. The buffered amount answers 0 and not -1.
                   return Refused(XRTC_DataChannel_SendAsync(nullptr, h.message.get())) &&
                          Refused(XRTC_DataChannel_Close(nullptr)) && XRTC_DataChannel_GetState(nullptr) == -1 &&
                          XRTC_DataChannel_GetLabel(nullptr) == nullptr &&
                          XRTC_DataChannel_GetBufferedAmount(nullptr) == 0 &&
                          XRTC_AddCallback_DataChannel_OnStateChange(nullptr, nullptr, &Ignore) == nullptr;
               }},
        BadUse{"SettingsOfNoRecord",
               [](Handles&) {
                   // The void call has nothing to report, so returning from it is the test.
                   XRTC_DataChannel_DataChannelInit_SetDefaults(nullptr);
                   return true;
               }},
        BadUse{"NoBuffer",
               [](Handles&) {
                   // The size is set before the getters run, which shows that resizing nothing
                   // leaves nothing: no data and a size of 0.
                   XRTC_DataBuffer_SetSize(nullptr, 10);
                   return XRTC_DataBuffer_GetData(nullptr) == nullptr && XRTC_DataBuffer_GetSize(nullptr) == 0;
               }},
        BadUse{"NoStatistics", [](Handles&) { return XRTC_PeerConnectionStats_ToJSON(nullptr) == nullptr; }},
        BadUse{"MediaCallsOnNoObject",
               [](Handles&) {
                   XRTC_ErrorOpaque* error = nullptr;
                   // Parameters are returned by value, so there is no null to signal failure; no
                   // sender gives a record with codec_count 0. The same record then serves as a
                   // non-null argument for SetParameters.
                   const XRTC_RtpParameters none = XRTC_RtpSender_GetParameters(nullptr);
                   // For GetTransceivers the claimed room of 64 has no array behind it, so the
                   // call must return 0 without writing. The Pull arguments describe one valid 10
                   // ms stereo chunk at 48 kHz, but neither the module nor the buffer exists.
                   return XRTC_MediaStreamTrack_GetKind(nullptr) == nullptr &&
                          XRTC_VideoTrack_From_MediaStreamTrack(nullptr) == nullptr &&
                          XRTC_VideoTrack_GetSource(nullptr) == nullptr &&
                          XRTC_PeerConnection_AddTransceiver(nullptr, nullptr, nullptr, &error) == nullptr &&
                          Refused(error) && XRTC_PeerConnection_GetTransceivers(nullptr, nullptr, 64) == 0 &&
                          XRTC_RtpTransceiver_GetSender(nullptr) == nullptr &&
                          XRTC_RtpSender_GetTrack(nullptr) == nullptr && none.codec_count == 0 &&
                          Refused(XRTC_RtpSender_SetParameters(nullptr, &none)) &&
                          Refused(XRTC_RtpReceiver_SetJitterBufferMinimumDelay(nullptr, 0)) &&
                          Refused(XRTC_VideoTrackSource_AddSink(nullptr, nullptr)) &&
                          XRTC_NativeVideoFrameBuffer_FromVideoFrameBuffer(nullptr) == nullptr &&
                          XRTC_SdpVideoFormat_GetName(nullptr) == nullptr &&
                          !XRTC_AudioDeviceModule_Pull(nullptr, 16, 48000, 2, 480, nullptr) &&
                          Refused(XRTC_VopaVideoDecoder_Decoded(nullptr, nullptr, 0, 0)) &&
                          Refused(XRTC_VopaVideoEncoder_Encoded(nullptr, nullptr));
               }},
        BadUse{"TransceiverOnAClosedConnection",
               [](Handles& h) {
                   // The track comes from the factory, which is still usable, so nothing but the
                   // closed connection stands in the way of the first attempt.
                   XrtcHandle<XRTC_VideoTrackSourceOpaque> source(XRTC_VideoTrackSource_Create());
                   XrtcHandle<XRTC_VideoTrackOpaque> video(
                       XRTC_PeerConnectionFactory_CreateVideoTrack(h.factory.get(), "v", source.get()));
                   XrtcHandle<XRTC_MediaStreamTrackOpaque> track(XRTC_VideoTrack_To_MediaStreamTrack(video.get()));
                   XRTC_RtpTransceiverInit init{};
                   XRTC_ErrorOpaque* error = nullptr;
                   const bool closed =
                       !XRTC_PeerConnection_AddTransceiver(h.closed.connection(), track.get(), &init, &error) &&
                       Refused(error);
                   // The second attempt uses the open connection with the same track, so the
                   // unknown direction 7 is now the one thing wrong.
                   init.direction = 7;
                   return closed && !XRTC_PeerConnection_AddTransceiver(h.open.connection(), track.get(), &init, &error) &&
                          Refused(error);
               }},
        BadUse{"FramesAndSamplesWithoutContent",
               [](Handles&) {
                   XrtcHandle<XRTC_VideoTrackSourceOpaque> video(XRTC_VideoTrackSource_Create());
                   XrtcHandle<XRTC_AudioSourceOpaque> audio(XRTC_AudioSource_Create());
                   // Zeroed, so its buffer pointer is null and there is no picture to deliver.
                   const XRTC_VideoFrame frame{};
                   int16_t samples[480] = {};
                   // 480 mono samples at 48000 Hz are exactly 10 ms, which leaves the 8 bits per
                   // sample as the sole fault.
                   XRTC_AudioData eightBits{samples, 8, 48000, 1, 480, 0};
                   XrtcHandle<XRTC_VopaAudioDeviceModuleOpaque> module(XRTC_VopaAudioDeviceModule_Create());
                   // In the last pull a chunk is 48000 / 100 = 480 frames, and 100 is not a
                   // multiple of it. The pull before it has the right length but the wrong sample
                   // size.
                   return Refused(XRTC_VideoTrackSource_DeliverFrame(video.get(), &frame)) &&
                          Refused(XRTC_AudioSource_SendData(audio.get(), &eightBits)) &&
                          // Neither 16 bits, nor whole 10 ms chunks.
                          !XRTC_AudioDeviceModule_Pull(module.get(), 8, 48000, 1, 480, samples) &&
                          !XRTC_AudioDeviceModule_Pull(module.get(), 16, 48000, 1, 100, samples);
               }},
        BadUse{"FormatWithMissingParameterTexts",
               [](Handles&) {
                   XrtcHandle<XRTC_StringOpaque> name(XRTC_String_Create("VP8"));
                   XRTC_StringOpaque* keys[] = {name.get()};
                   // The key has a text but its value is null. The second call below goes further
                   // and claims one parameter while passing no arrays at all.
                   XRTC_StringOpaque* values[] = {nullptr};
                   return XRTC_SdpVideoFormat_Create(name.get(), 1, keys, values) == nullptr &&
                          XRTC_SdpVideoFormat_Create(name.get(), 1, nullptr, nullptr) == nullptr;
               }},
        BadUse{"DecodedFrameOfADecoderNotInUse",
               [](Handles&) {
                   // Created on its own and never handed to a connection, so nothing is waiting
                   // for what it decodes.
                   XrtcHandle<XRTC_VopaVideoDecoderOpaque> decoder(XRTC_VopaVideoDecoder_Create(nullptr));
                   XrtcHandle<XRTC_NativeVideoFrameBufferOpaque> native(XRTC_NativeVideoFrameBuffer_Create(nullptr));
                   XrtcHandle<XRTC_VideoFrameBufferOpaque> buffer(
                       XRTC_NativeVideoFrameBuffer_ToVideoFrameBuffer(native.get()));
                   XRTC_VideoFrame frame{};
                   // The frame carries a real buffer, unlike the one in
                   // FramesAndSamplesWithoutContent, so the refusal is due to the decoder's state
                   // and not to an empty frame.
                   frame.buffer = buffer.get();
                   return Refused(XRTC_VopaVideoDecoder_Decoded(decoder.get(), &frame, 0, 0));
               }},
        BadUse{"ObserverHookOnNoObserver",
               [](Handles&) {
                   // The callback is valid here too, which leaves the null observer as the reason
                   // that no registration comes back.
                   return XRTC_AddCallback_SessionDescriptionObserver_OnComplete(
                              nullptr, nullptr, [](void*, XRTC_ErrorOpaque*, XRTC_SessionDescriptionOpaque*) {}) ==
                          nullptr;
               }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vopa::platform
