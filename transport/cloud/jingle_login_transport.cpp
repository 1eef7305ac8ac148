#include "transport/cloud/jingle_login_transport.h"

#include "base/pump/message_pump.h"
#include "connect/connect_interface.h"

JingleLoginTransport::JingleLoginTransport(vopa::ConnectInterface* connect, MessagePump* pump,
                                           vopa::TimeVal signOnTimeout)
    : connect_(connect), pump_(pump), signOnTimeout_(signOnTimeout) {}

JingleLoginTransport::~JingleLoginTransport() {
    connect_->SignalSignOn.disconnect(this);
    const std::lock_guard lock(waitMutex_);
    waitToken_.reset();
}

void JingleLoginTransport::Connect() {
    SetState(kTransportConnecting, kTransportNoError);
    {
        const std::lock_guard lock(waitMutex_);
        waitToken_ = std::make_shared<bool>(true);
    }
    // Listen before asking, so that a sign-on in between is not missed.
    connect_->SignalSignOn.disconnect(this);
    connect_->SignalSignOn.connect(this, &JingleLoginTransport::OnSignedOn);
    if (connect_->IsSignedOn()) {
        FinishWait(kTransportConnected, kTransportNoError);
        return;
    }
    if (GetState() != kTransportConnecting) return;  // signed on while asked
    if (connect_->IsSignedOff()) connect_->SignOn();
    PostToWait([this] { FinishWait(kTransportDisconnected, kSignOnTimedOutError); }, signOnTimeout_);
    NotifyEvent(0, nullptr);
}

void JingleLoginTransport::Disconnect() {
    connect_->SignalSignOn.disconnect(this);
    {
        const std::lock_guard lock(waitMutex_);
        waitToken_.reset();
    }
    SetState(kTransportDisconnected, kTransportNoError);
}

void JingleLoginTransport::GetBuffers(evbuffer** input, evbuffer** output) {
    *input = nullptr;
    *output = nullptr;
}

void JingleLoginTransport::OnSignedOn() {
    if (pump_->IsCurrentThread()) {
        FinishWait(kTransportConnected, kTransportNoError);
    } else {
        PostToWait([this] { FinishWait(kTransportConnected, kTransportNoError); });
    }
}

void JingleLoginTransport::PostToWait(std::function<void()> task, const vopa::TimeVal& delay) {
    std::weak_ptr<bool> wait;
    {
        const std::lock_guard lock(waitMutex_);
        wait = waitToken_;
    }
    pump_->RunAsyncTracked(std::move(task), std::move(wait), delay);
}

// The signal stays connected until the next Connect or Disconnect: its lock
// is held while it calls us, so cutting it here could deadlock. One sign-on
// still completes only one wait.
void JingleLoginTransport::FinishWait(int state, int error) {
    {
        const std::lock_guard lock(waitMutex_);
        if (!waitToken_) return;
        waitToken_.reset();
    }
    SetState(state, error);
}
