/*
 * Builds and tears down the three threads, the network objects and the libwebrtc factory that
 * connections share. Start brings the threads up first, then makes the network objects on the
 * network thread, then the factory, which is given the threads. Destruction runs the other way,
 * and a custom deleter picks the thread it runs on.
 */
#include "platform/xrtc/engine.h"

#include <thread>
#include <utility>

#include "api/create_peerconnection_factory.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "platform/rtc/audio_codecs.h"
#include "platform/xrtc/audio_device_module.h"
#include "platform/alternate_signal_stack.h"

namespace vopa::platform::xrtc {

std::shared_ptr<Engine> Engine::Create(MediaParts media) {
    // The deleter is attached before Start, so an engine that fails to start is destroyed by the
    // same route.
    std::shared_ptr<Engine> engine(new Engine, &Engine::Delete);
    return engine->Start(std::move(media)) ? engine : nullptr;
}

bool Engine::Start(MediaParts media) {
    network_ = rtc::Thread::CreateWithSocketServer();
    worker_ = rtc::Thread::Create();
    signaling_ = rtc::Thread::Create();
    network_->SetName("xrtc_network", nullptr);
    worker_->SetName("xrtc_worker", nullptr);
    signaling_->SetName("xrtc_signaling", nullptr);
    if (!network_->Start() || !worker_->Start() || !signaling_->Start()) return false;
    // Alternate signal stacks are set per thread, so each thread has to run this itself.
    for (rtc::Thread* thread : {network_.get(), worker_.get(), signaling_.get()}) {
        thread->PostTask([] { EnsureAlternateSignalStack(); });
    }

    PermitBlockingCallsTo(*network_);
    PermitBlockingCallsTo(*signaling_);
    network_->BlockingCall([this] {
        socketFactory_ = std::make_unique<rtc::BasicPacketSocketFactory>(network_->socketserver());
        systemNetworks_ = std::make_unique<rtc::BasicNetworkManager>(network_->socketserver());
        loopbackNetworks_ = std::make_unique<LoopbackNetworkManager>();
    });

    // Nothing plays or records by itself: without a module of the program's
    // own, one that nobody pulls stands in.
    if (!media.audioDevice) media.audioDevice = rtc::make_ref_counted<PullAudioDeviceModule>();
    // Parts the caller left null get a default. MediaParts has no slot for audio encoders, so
    // those are not the caller's choice.
    if (!media.audioDecoders) media.audioDecoders = MakeAudioDecoderFactory();
    if (!media.videoEncoders) media.videoEncoders = webrtc::CreateBuiltinVideoEncoderFactory();
    if (!media.videoDecoders) media.videoDecoders = webrtc::CreateBuiltinVideoDecoderFactory();
    factory_ = webrtc::CreatePeerConnectionFactory(
        network_.get(), worker_.get(), signaling_.get(), std::move(media.audioDevice),
        MakeAudioEncoderFactory(), std::move(media.audioDecoders), std::move(media.videoEncoders),
        std::move(media.videoDecoders), nullptr, nullptr);
    return factory_ != nullptr;
}

Engine::~Engine() {
    // Released while its threads still run, since it was built on raw pointers to them.
    factory_ = nullptr;
    if (network_) {
        PermitBlockingCallsTo(*network_);
        // Reset in reverse order of creation, on the thread that made them.
        network_->BlockingCall([this] {
            loopbackNetworks_.reset();
            systemNetworks_.reset();
            socketFactory_.reset();
        });
    }
    // The threads stop as they go, signalling first.
    signaling_.reset();
    worker_.reset();
    network_.reset();
}

bool Engine::RunsOnOwnThread() const {
    // Pointers to the members, because an initializer list would have to copy the unique_ptrs.
    for (const auto& thread : {&network_, &worker_, &signaling_}) {
        if (*thread && (*thread)->IsCurrent()) return true;
    }
    return false;
}

void Engine::Delete(Engine* engine) {
    // A thread cannot stop itself: a last reference dropped on one of the
    // engine's threads is finished on a thread of its own.
    if (engine->RunsOnOwnThread()) {
        // Detached, because joining from an engine thread would wait on a thread that is itself
        // waiting to stop this one.
        std::thread([engine] { delete engine; }).detach();
    } else {
        delete engine;
    }
}

}  // namespace vopa::platform::xrtc
