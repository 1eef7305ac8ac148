#pragma once

#include <memory>
#include <utility>

#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/peer_connection_interface.h"
#include "api/video_codecs/video_decoder_factory.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "modules/audio_device/include/audio_device.h"
#include "api/scoped_refptr.h"
#include "p2p/base/basic_packet_socket_factory.h"
#include "platform/rtc/blocking_call_permission.h"
#include "platform/rtc/loopback_network_manager.h"
#include "rtc_base/network.h"
#include "rtc_base/thread.h"

namespace vopa::platform::xrtc {

// What a factory's connections encode, decode and play audio with.
struct MediaParts {
    rtc::scoped_refptr<webrtc::AudioDeviceModule> audioDevice;
    rtc::scoped_refptr<webrtc::AudioDecoderFactory> audioDecoders;
    std::unique_ptr<webrtc::VideoEncoderFactory> videoEncoders;
    std::unique_ptr<webrtc::VideoDecoderFactory> videoDecoders;
};

// The threads, sockets and libwebrtc factory behind one peer-connection
// factory, shared by everything made from it. Library callbacks run on its
// signalling thread.
class Engine {
public:
    static std::shared_ptr<Engine> Create(MediaParts media);
    ~Engine();

    rtc::Thread& signaling() { return *signaling_; }
    // Runs `task` on the signalling thread and returns its result; inline
    // there, where libwebrtc may forbid blocking calls even to itself.
    template <typename Task>
    auto OnSignaling(Task&& task) {
        if (signaling_->IsCurrent()) return task();
        PermitBlockingCallsTo(*signaling_);
        return signaling_->BlockingCall(std::forward<Task>(task));
    }
    rtc::Thread& network() { return *network_; }
    rtc::Thread& worker() { return *worker_; }
    webrtc::PeerConnectionFactoryInterface& factory() { return *factory_; }
    rtc::PacketSocketFactory& socketFactory() { return *socketFactory_; }
    rtc::NetworkManager& systemNetworks() { return *systemNetworks_; }
    rtc::NetworkManager& loopbackNetworks() { return *loopbackNetworks_; }

private:
    Engine() = default;
    bool Start(MediaParts media);
    bool RunsOnOwnThread() const;
    static void Delete(Engine* engine);

    std::unique_ptr<rtc::Thread> network_;
    std::unique_ptr<rtc::Thread> worker_;
    std::unique_ptr<rtc::Thread> signaling_;
    // Made and destroyed on the network thread, which uses them.
    std::unique_ptr<rtc::BasicPacketSocketFactory> socketFactory_;
    std::unique_ptr<rtc::BasicNetworkManager> systemNetworks_;
    std::unique_ptr<LoopbackNetworkManager> loopbackNetworks_;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory_;
};

}  // namespace vopa::platform::xrtc
