/*
 * Makes the library's factory from the program's media and network parts, and peer connections
 * from that factory. A null result becomes an empty wrapper.
 */
#include "peer/xrtc/peer_connection_factory.h"

namespace xrtc {

PeerConnectionFactory PeerConnectionFactory::Create(
    const Object<XRTC_VopaAudioDeviceModuleOpaque>& audioDeviceModule,
    const Object<XRTC_VopaVideoEncoderFactoryOpaque>& videoEncoderFactory,
    const Object<XRTC_VopaVideoDecoderFactoryOpaque>& videoDecoderFactory,
    const Object<XRTC_VopaAudioDecoderFactoryOpaque>& audioDecoderFactory,
    const Object<XRTC_VopaNetworkMonitorFactoryOpaque>& networkMonitorFactory) {
    // The parts are lent by handle and the caller's wrappers keep their references; an empty
    // wrapper passes null.
    return PeerConnectionFactory(
        XRTC_PeerConnectionFactory_Create(audioDeviceModule.get(), videoEncoderFactory.get(),
                                          videoDecoderFactory.get(), audioDecoderFactory.get(),
                                          networkMonitorFactory.get()),
        false);
}

// An empty factory gives an empty connection too, so testing the connection covers both cases.
PeerConnection PeerConnectionFactory::CreatePeerConnection(const RTCConfiguration& configuration) const {
    return get() ? PeerConnection(XRTC_PeerConnectionFactory_CreatePeerConnection(get(), &configuration.record()), false)
                 : PeerConnection();
}

}  // namespace xrtc
