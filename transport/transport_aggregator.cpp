/*
 * Drives an ordered list of transports as a single one. Connect starts child 0, and each connected
 * report that arrives while connecting makes ConnectNext pass that level's buffers up and start
 * the next child. A child that reports from inside its own Connect therefore makes these calls
 * nest. On any teardown the aggregator's own state turns disconnected before the children are
 * told, so the reports they send back are ignored.
 */
#include "transport/transport_aggregator.h"

#include "base/logging/log.h"

TransportAggregator::TransportAggregator(const std::shared_ptr<vopa::LogComponent>& parentLog)
    : log_(parentLog->CreateChild("net_tag")) {}

TransportAggregator::~TransportAggregator() {
    if (GetState() != kTransportDisconnected) {
        VOPA_LOG_INFO(log_, "Disconnecting");
        SetState(kTransportDisconnected, kTransportNoError);
    }
    DisconnectChildren();
    // Upper children go first, while the lower ones whose buffers they were given still exist.
    // Doing it in the destructor body keeps the aggregator's members alive in case a child reports
    // while it is destroyed.
    for (int i = count_ - 1; i >= 0; --i) transports_[i].reset();
}

bool TransportAggregator::AddTransport(std::unique_ptr<TransportBase> transport) {
    if (count_ == kMaxTransports) {
        VOPA_LOG_ERROR(log_, "Chain already holds {} transports, refusing transport id:{}", kMaxTransports,
                       transport->GetTypeId());
        return false;
    }
    transport->SetUpdateHandler(this);
    transports_[count_++] = std::move(transport);
    return true;
}

void TransportAggregator::Connect() {
    // Resets the children on a first connect too; an active chain also reports disconnected before
    // it reports connecting again.
    Disconnect();
    SetState(kTransportConnecting, kTransportNoError);
    // Has to be zero before the first child starts, since that child may report connected before
    // its Connect returns.
    current_ = 0;
    if (count_ > 0) {
        transports_[0]->Connect();
        return;
    }
    SetState(kTransportConnected, kTransportNoError);
}

// With three children, the first report moves current_ from 0 to 1 and gives child 1 the buffers
// of child 0. The third report makes it 3, equal to count_, and the chain is connected.
void TransportAggregator::ConnectNext() {
    const int below = current_++;
    if (current_ >= count_) {
        SetState(kTransportConnected, kTransportNoError);
        return;
    }
    // Handed over before Connect, because the child may finish connecting inside that call.
    evbuffer* input = nullptr;
    evbuffer* output = nullptr;
    transports_[below]->GetBuffers(&input, &output);
    transports_[current_]->SetLowerBuffers(input, output);
    transports_[current_]->Connect();
}

void TransportAggregator::Disconnect() {
    if (GetState() != kTransportDisconnected) {
        VOPA_LOG_INFO(log_, "Disconnecting");
        SetState(kTransportDisconnected, kTransportNoError);
    }
    DisconnectChildren();
}

void TransportAggregator::DisconnectChildren() {
    for (int i = count_ - 1; i >= 0; --i) transports_[i]->Disconnect();
}

// While child 1 is connecting this is child 0; once a chain of three is up, current_ is 3 and this
// is child 2.
TransportBase* TransportAggregator::TopConnected() const {
    return current_ > 0 ? transports_[current_ - 1].get() : nullptr;
}

void TransportAggregator::GetBuffers(evbuffer** input, evbuffer** output) {
    *input = nullptr;
    *output = nullptr;
    if (TransportBase* top = TopConnected()) top->GetBuffers(input, output);
}

bool TransportAggregator::GetLocalAddress(sockaddr_storage* address) {
    for (int i = 0; i < count_; ++i) {
        if (transports_[i]->GetLocalAddress(address)) return true;
    }
    return false;
}

std::shared_ptr<vopa::RtcPeerInterface> TransportAggregator::GetPeerConnection() {
    TransportBase* top = TopConnected();
    return top ? top->GetPeerConnection() : nullptr;
}

void TransportAggregator::OnTransportStateChanged(TransportBase* transport, int state, int error) {
    switch (state) {
    case kTransportConnecting:
        VOPA_LOG_INFO(log_, "Connecting transport id:{}", transport->GetTypeId());
        return;
    case kTransportConnected:
        VOPA_LOG_INFO(log_, "Connected transport id:{}", transport->GetTypeId());
        if (GetState() == kTransportConnecting) {
            ConnectNext();
        } else if (GetState() == kTransportConnected) {
            VOPA_LOG_INFO(log_, "Aggregator already connected, ignoring transport id:{}", transport->GetTypeId());
        } else {
            VOPA_LOG_INFO(log_, "Aggregator state is disconnected, not moving forward");
        }
        return;
    case kTransportDisconnected:
        // Silences the reports that DisconnectChildren provokes and failures that come after the
        // first.
        if (GetState() == kTransportDisconnected) return;
        VOPA_LOG_INFO(log_, "Disconnected transport id:{} error:{}", transport->GetTypeId(), error);
        // The failing child goes up, so the session records its id and error.
        SetStateReporting(transport, kTransportDisconnected, error);
        // Includes the child that failed.
        DisconnectChildren();
        return;
    default:
        return;
    }
}

void TransportAggregator::OnTransportEvent(TransportBase* transport, int event, const char* detail) {
    // Events leave the chain's state alone and are dropped when no handler is set.
    if (TransportUpdateHandler* handler = GetUpdateHandler()) handler->OnTransportEvent(transport, event, detail);
}
