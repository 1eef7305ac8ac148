#pragma once

#include <rtc_base/third_party/sigslot/sigslot.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "base/time/time_val.h"
#include "transport/transport_base.h"

class MessagePump;

namespace vopa {
class ConnectInterface;
}

// The first link of a cloud chain: waits until the Connect client is signed
// on, asking it to sign on when it is signed off. Carries no bytes. A wait
// longer than the sign-on time-out fails with kSignOnTimedOutError (the
// socket "timed out" number, as the TCP transport reports it).
class JingleLoginTransport : public TransportBase, public sigslot::has_slots<sigslot::multi_threaded_local> {
public:
    static constexpr int kSignOnTimedOutError = 10060;
    static constexpr uint64_t kDefaultSignOnTimeoutMs = 60'000;

    JingleLoginTransport(vopa::ConnectInterface* connect, MessagePump* pump,
                         vopa::TimeVal signOnTimeout = vopa::TimeVal::FromMilliseconds(kDefaultSignOnTimeoutMs));
    ~JingleLoginTransport() override;

    void Connect() override;
    void Disconnect() override;
    void GetBuffers(evbuffer** input, evbuffer** output) override;
    int GetTypeId() override { return kJingleLoginTransportId; }

    // The Connect client's signed-on signal, on its thread.
    virtual void OnSignedOn();

private:
    // Runs `task` on the pump while the current wait lasts.
    void PostToWait(std::function<void()> task, const vopa::TimeVal& delay = {});
    // On the pump: ends the current wait with `state`.
    void FinishWait(int state, int error);

    vopa::ConnectInterface* const connect_;
    MessagePump* const pump_;
    const vopa::TimeVal signOnTimeout_;
    // Lives while a wait lasts; posts made for the wait are dropped once it is gone.
    std::mutex waitMutex_;
    std::shared_ptr<bool> waitToken_;
};
