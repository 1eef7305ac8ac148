#include "transport/cloud/wol_transport.h"

#include <chrono>
#include <thread>

#include "base/logging/log.h"
#include "base/task/thread_pool.h"
#include "connect/connect_interface.h"
#include "transport/cloud/wake_on_lan.h"

namespace vopa {
namespace {
constexpr int kPasses = 3;
constexpr int kPoolType = 1;
}  // namespace

void SendWakeOnLanPasses(const std::vector<MacAddress>& macAddresses) {
    for (int pass = 0; pass < kPasses; ++pass) {
        for (const auto& mac : macAddresses) SendWakeOnLanMagicPackets(mac);
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * pass));
    }
}

WolTransport::WolTransport(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("net_wol")){}

void WolTransport::Connect() {
    SetState(kTransportConnecting, kTransportNoError);
    ThreadPool::Get(kPoolType).RunAsync([macAddresses = macAddresses_] { SendWakeOnLanPasses(macAddresses); });
    if (connect_ && !macAddresses_.empty()) {
        VOPA_LOG_INFO(log_, "Sending connect WOL broadcast");
        connect_->SendWakeOnLan(macAddresses_);
    }
    SetState(kTransportConnected, kTransportNoError);
}

void WolTransport::GetBuffers(evbuffer** input, evbuffer** output) {
    *input = nullptr;
    *output = nullptr;
}

}  // namespace vopa
