#include "platform/rtc/loopback_network_manager.h"

#include <memory>
#include <utility>

#include "rtc_base/ip_address.h"
#include "rtc_base/thread.h"

namespace vopa::platform {

void LoopbackNetworkManager::StartUpdating() {
    if (starts_++ == 0) {
        started_ = webrtc::PendingTaskSafetyFlag::Create();
    }
    // Allocator sessions connect to the change signal right after starting
    // updates, so the list is published from a later task, as a system
    // network monitor would.
    rtc::Thread::Current()->PostTask(webrtc::SafeTask(started_, [this] { PublishLoopback(); }));
}

void LoopbackNetworkManager::StopUpdating() {
    if (starts_ > 0 && --starts_ == 0) {
        started_->SetNotAlive();
    }
}

void LoopbackNetworkManager::PublishLoopback() {
    const rtc::IPAddress loopback(INADDR_LOOPBACK);
    auto network = std::make_unique<rtc::Network>("lo", "loopback", rtc::TruncateIP(loopback, 8), 8,
                                                  rtc::ADAPTER_TYPE_LOOPBACK);
    network->AddIP(loopback);
    std::vector<std::unique_ptr<rtc::Network>> networks;
    networks.push_back(std::move(network));
    bool changed = false;
    MergeNetworkList(std::move(networks), &changed);
    // Every start is answered, changed or not: each new session waits for it.
    SignalNetworksChanged();
}

}  // namespace vopa::platform
