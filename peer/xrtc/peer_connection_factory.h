#pragma once

#include <string>

#include "peer/xrtc/object.h"
#include "peer/xrtc/peer_connection.h"
#include "peer/xrtc/rtc_configuration.h"
#include "peer/xrtc/tracks.h"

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

    // Local tracks on the program's sources; empty without a source.
    VideoTrack CreateVideoTrack(const std::string& id, const VideoTrackSource& source) const;
    AudioTrack CreateAudioTrack(const std::string& id, const AudioSource& source) const;
    // Empty when the library refuses the configuration.
    PeerConnection CreatePeerConnection(const RTCConfiguration& configuration) const;
};

}  // namespace xrtc
