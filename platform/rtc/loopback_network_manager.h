#pragma once

#include <vector>

#include "api/scoped_refptr.h"
#include "api/task_queue/pending_task_safety_flag.h"
#include "rtc_base/network.h"

namespace vopa::platform {

// A network manager that knows only 127.0.0.1: port allocators given it
// gather host candidates on the loopback interface and bind nothing else,
// not even the any-address. Updates start and stop on the network thread;
// the manager may be destroyed elsewhere once every start has been stopped.
class LoopbackNetworkManager : public rtc::NetworkManagerBase {
public:
    void StartUpdating() override;
    void StopUpdating() override;
    std::vector<const rtc::Network*> GetAnyAddressNetworks() override { return {}; }

private:
    void PublishLoopback();

    int starts_ = 0;
    // Alive while started: a stopped manager publishes nothing more.
    rtc::scoped_refptr<webrtc::PendingTaskSafetyFlag> started_;
};

}  // namespace vopa::platform
