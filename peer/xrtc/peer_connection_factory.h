#pragma once

#include "peer/xrtc/object.h"
#include "peer/xrtc/peer_connection.h"
#include "peer/xrtc/rtc_configuration.h"

namespace xrtc {

// Threads and sockets of peer connections, with their media parts (empty:
// the library's own).
class PeerConnectionFactory : public Object<XRTC_PeerConnectionFactoryOpaque> {
public:
    PeerConnectionFactory() = default;
    PeerConnectionFactory(XRTC_PeerConnectionFactoryOpaque* handle, bool addRef) : Object(handle, addRef) {}

    static PeerConnectionFactory Create(const Object<XRTC_VopaAudioDeviceModuleOpaque>& audioDeviceModule,
                                        const Object<XRTC_VopaVideoEncoderFactoryOpaque>& videoEncoderFactory,
                                        const Object<XRTC_VopaVideoDecoderFactoryOpaque>& videoDecoderFactory,
                                        const Object<XRTC_VopaAudioDecoderFactoryOpaque>& audioDecoderFactory,
                                        const Object<XRTC_VopaNetworkMonitorFactoryOpaque>& networkMonitorFactory);

    // Empty when the library refuses the configuration.
    PeerConnection CreatePeerConnection(const RTCConfiguration& configuration) const;
};

}  // namespace xrtc
