#include "platform/xrtc/engine.h"

#include <thread>
#include <utility>

#include "api/create_peerconnection_factory.h"
#include "api/task_queue/default_task_queue_factory.h"

namespace vopa::platform::xrtc {

std::shared_ptr<Engine> Engine::Create() {
    std::shared_ptr<Engine> engine(new Engine, &Engine::Delete);
    return engine->Start() ? engine : nullptr;
}

bool Engine::Start() {
    network_ = rtc::Thread::CreateWithSocketServer();
    worker_ = rtc::Thread::Create();
    signaling_ = rtc::Thread::Create();
    network_->SetName("xrtc_network", nullptr);
    worker_->SetName("xrtc_worker", nullptr);
    signaling_->SetName("xrtc_signaling", nullptr);
    if (!network_->Start() || !worker_->Start() || !signaling_->Start()) return false;

    network_->BlockingCall([this] {
        socketFactory_ = std::make_unique<rtc::BasicPacketSocketFactory>(network_->socketserver());
        systemNetworks_ = std::make_unique<rtc::BasicNetworkManager>(network_->socketserver());
        loopbackNetworks_ = std::make_unique<LoopbackNetworkManager>();
    });

    systemFactory_ = CreateFactory();
    loopbackFactory_ = CreateFactory();
    if (!systemFactory_ || !loopbackFactory_) return false;
    webrtc::PeerConnectionFactoryInterface::Options loopback;
    loopback.network_ignore_mask = 0;
    loopbackFactory_->SetOptions(loopback);
    return true;
}

rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> Engine::CreateFactory() {
    webrtc::PeerConnectionFactoryDependencies dependencies;
    dependencies.network_thread = network_.get();
    dependencies.worker_thread = worker_.get();
    dependencies.signaling_thread = signaling_.get();
    dependencies.task_queue_factory = webrtc::CreateDefaultTaskQueueFactory();
    return webrtc::CreateModularPeerConnectionFactory(std::move(dependencies));
}

Engine::~Engine() {
    loopbackFactory_ = nullptr;
    systemFactory_ = nullptr;
    if (network_) {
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
    for (const auto& thread : {&network_, &worker_, &signaling_}) {
        if (*thread && (*thread)->IsCurrent()) return true;
    }
    return false;
}

void Engine::Delete(Engine* engine) {
    // A thread cannot stop itself: a last reference dropped on one of the
    // engine's threads is finished on a thread of its own.
    if (engine->RunsOnOwnThread()) {
        std::thread([engine] { delete engine; }).detach();
    } else {
        delete engine;
    }
}

}  // namespace vopa::platform::xrtc
