/*
 * Starts a media engine from the parts a program supplies and opens peer connections on it, behind
 * C entry points. Creation collects the supplied parts, moves them into the engine and wraps the
 * running engine in a counted handle. A connection made from that handle gets the same shared
 * engine, so the factory must exist first. Failures in creating either handle are reported as
 * null.
 */
#include <memory>
#include <string>

#include "platform/xrtc/audio_decoder_factory.h"
#include "platform/xrtc/audio_device_module.h"
#include "platform/xrtc/configuration.h"
#include "platform/xrtc/engine.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/peer_connection.h"
#include "platform/xrtc/peer_connection_factory.h"
#include "platform/xrtc/video_decoder.h"
#include "platform/xrtc/video_encoder.h"
#include "platform/xrtc/xrtc.h"

using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;

extern "C" {

XRTC_PeerConnectionFactoryOpaque* XRTC_PeerConnectionFactory_Create(
    XRTC_VopaAudioDeviceModuleOpaque* audio_device_module, XRTC_VopaVideoEncoderFactoryOpaque* video_encoder_factory,
    XRTC_VopaVideoDecoderFactoryOpaque* video_decoder_factory,
    XRTC_VopaAudioDecoderFactoryOpaque* audio_decoder_factory,
    XRTC_VopaNetworkMonitorFactoryOpaque* network_monitor_factory) {
    // Network changes come from libwebrtc's own monitor.
    if (network_monitor_factory) return nullptr;
    // A part the caller passes as null is not assigned here, so it keeps the state MediaParts
    // gives it by default.
    vopa::platform::xrtc::MediaParts media;
    if (audio_device_module) media.audioDevice = audio_device_module->module;
    if (audio_decoder_factory) media.audioDecoders = audio_decoder_factory->factory;
    // The scoped_refptr takes a reference of its own for the adapter, so the caller's reference is
    // not used up. The decoder factory below works the same way.
    if (video_encoder_factory) {
        media.videoEncoders = vopa::platform::xrtc::MakeProgramVideoEncoderFactory(
            rtc::scoped_refptr<XRTC_VopaVideoEncoderFactoryOpaque>(video_encoder_factory));
    }
    if (video_decoder_factory) {
        media.videoDecoders = vopa::platform::xrtc::MakeProgramVideoDecoderFactory(
            rtc::scoped_refptr<XRTC_VopaVideoDecoderFactoryOpaque>(video_decoder_factory));
    }
    std::shared_ptr<vopa::platform::xrtc::Engine> engine = vopa::platform::xrtc::Engine::Create(std::move(media));
    return engine ? HandOver(Make<XRTC_PeerConnectionFactoryOpaque>(std::move(engine))) : nullptr;
}

void XRTC_PeerConnectionFactory_RTCConfiguration_Init(XRTC_RTCConfiguration* configuration) {
    if (configuration) vopa::platform::xrtc::InitConfiguration(*configuration);
}

XRTC_PeerConnectionOpaque* XRTC_PeerConnectionFactory_CreatePeerConnection(
    XRTC_PeerConnectionFactoryOpaque* factory, const XRTC_RTCConfiguration* configuration) {
    if (!factory || !configuration) return nullptr;
    std::string error;
    const auto settings = vopa::platform::xrtc::ReadConfiguration(*configuration, error);
    if (!settings) return nullptr;
    auto connection = Make<XRTC_PeerConnectionOpaque>(factory->engine);
    // The handle leaves this function only after Open succeeds. Otherwise the local reference is
    // dropped here and the caller has nothing to release.
    return connection->Open(*settings, error) ? HandOver(std::move(connection)) : nullptr;
}

}
