/*
 * Hands out either half of the buffer pair a subclass reports through GetBuffers, and forwards
 * state changes and connect events to the handler, if set.
 */
#include "transport/transport_base.h"

evbuffer* TransportBase::GetInputBuffer() {
    evbuffer* input = nullptr;
    evbuffer* output = nullptr;
    GetBuffers(&input, &output);
    return input;
}

evbuffer* TransportBase::GetOutputBuffer() {
    evbuffer* input = nullptr;
    evbuffer* output = nullptr;
    GetBuffers(&input, &output);
    return output;
}

void TransportBase::SetStateReporting(TransportBase* reported, int state, int error) {
    if (state == state_) return;
    // Stored before the call, so a handler asking GetState sees the new state.
    state_ = state;
    if (handler_) handler_->OnTransportStateChanged(reported, state, error);
}

void TransportBase::NotifyEvent(int event, const char* detail) {
    if (handler_) handler_->OnTransportEvent(this, event, detail);
}
