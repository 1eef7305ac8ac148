#include <memory>
#include <string>

#include "platform/xrtc/configuration.h"
#include "platform/xrtc/engine.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/peer_connection.h"
#include "platform/xrtc/xrtc.h"

struct XRTC_PeerConnectionFactoryOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_PeerConnectionFactoryOpaque(std::shared_ptr<vopa::platform::xrtc::Engine> started)
        : engine(std::move(started)) {}
    const std::shared_ptr<vopa::platform::xrtc::Engine> engine;
};

using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;

extern "C" {

XRTC_PeerConnectionFactoryOpaque* XRTC_PeerConnectionFactory_Create(
    XRTC_VopaAudioDeviceModuleOpaque* audio_device_module, XRTC_VopaVideoEncoderFactoryOpaque* video_encoder_factory,
    XRTC_VopaVideoDecoderFactoryOpaque* video_decoder_factory,
    XRTC_VopaAudioDecoderFactoryOpaque* audio_decoder_factory,
    XRTC_VopaNetworkMonitorFactoryOpaque* network_monitor_factory) {
    // Media parts of the program's own are not taken yet.
    if (audio_device_module || video_encoder_factory || video_decoder_factory || audio_decoder_factory ||
        network_monitor_factory) {
        return nullptr;
    }
    std::shared_ptr<vopa::platform::xrtc::Engine> engine = vopa::platform::xrtc::Engine::Create();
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
    return connection->Open(*settings, error) ? HandOver(std::move(connection)) : nullptr;
}

}
