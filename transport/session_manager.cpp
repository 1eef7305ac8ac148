/*
 * Turns transport reports into session states and feeds the connected transport's input buffer to
 * the protocol client. On connect the protocol is asked first, then a callback is hooked onto the
 * input and a first Consume takes what already waits; later additions reach Consume through that
 * callback, on the pump. A disconnect only asks the transport: the session ends when
 * kTransportDisconnected is reported, and the failing id and error are kept then. A negative
 * answer from the protocol sets protocolFailed_, which that report reads.
 */
#include "transport/session_manager.h"

#include <event2/buffer.h>

#include <utility>

#include "base/logging/log.h"
#include "base/pump/message_pump.h"
#include "transport/protocol_base.h"
#include "transport/session_update_handler.h"

SessionManager::SessionManager(const std::shared_ptr<vopa::LogComponent>& parentLog)
    : log_(parentLog->CreateChild("net_sess")) {}

SessionManager::~SessionManager() {
    // Without Init the state is still kSessionEnded, so this returns before it would use the null
    // pump_.
    DisconnectTransport();
    UnhookInput();
    if (transport_) transport_->SetUpdateHandler(nullptr);
}

void SessionManager::Init(ProtocolBase* protocol, TransportBase* transport, MessagePump* pump,
                          SessionUpdateHandler* handler) {
    protocol_ = protocol;
    transport_ = transport;
    pump_ = pump;
    handler_ = handler;
    state_ = kSessionEnded;
    transport_->SetUpdateHandler(this);
}

void SessionManager::Connect() {
    VOPA_LOG_INFO(log_, "Connecting...");
    userDisconnect_ = false;
    if (state_ != kSessionEnded) return;
    protocolFailed_ = false;
    transport_->Connect();
}

void SessionManager::Disconnect() {
    // Set before the transport is asked, because the report of its end reads this flag to tell the
    // protocol client who ended the session.
    userDisconnect_ = true;
    DisconnectTransport();
}

void SessionManager::DisconnectTransport() {
    if (state_ == kSessionEnded) return;
    RunOnPump([this] { DoDisconnect(); });
}

void SessionManager::DoDisconnect() {
    VOPA_LOG_INFO(log_, "Disconnecting");
    if (!transport_) return;
    VOPA_LOG_DEBUG(log_, "Disconnecting Transport");
    transport_->Disconnect();
}

void SessionManager::RunOnPump(std::function<void()> task) {
    if (pump_->IsPumpThread()) {
        task();
        return;
    }
    PostToPump(std::move(task));
}

void SessionManager::PostToPump(std::function<void()> task) {
    pump_->RunAsyncTracked(std::move(task), std::weak_ptr<bool>(alive_));
}

void SessionManager::SetState(_SessionState state) {
    if (state == state_) return;
    VOPA_LOG_INFO(log_, "State changed: {}({})", SessionStateName(state), static_cast<int>(state));
    state_ = state;
    if (handler_) handler_->OnSessionState(this, state);
}

void SessionManager::OnTransportStateChanged(TransportBase* transport, int state, int error) {
    switch (state) {
    case kTransportConnected:
        OnTransportConnected();
        return;
    case kTransportConnecting:
        if (state_ == kSessionConnected) {
            SetState(kSessionReconnecting);
        } else if (state_ == kSessionEnded) {
            SetState(kSessionConnecting);
        }
        return;
    case kTransportDisconnected:
        VOPA_LOG_INFO(log_, "Transport disconnected");
        UnhookInput();
        // Tested before SetState below overwrites the state; an attempt that fails while
        // connecting ends without a call to the protocol client.
        if (state_ == kSessionConnected) protocol_->Disconnect(userDisconnect_);
        failingTransportId_ = transport->GetTypeId();
        // A transport's own error wins: 10054 stays 10054 even after a protocol failure, and only
        // "no error" becomes 50001. Both values are stored before SetState, so the handler can
        // read them when it is told of the end.
        errorCode_ = (error == kTransportNoError && protocolFailed_) ? kProtocolFailedError : error;
        SetState(kSessionEnded);
        return;
    default:
        return;
    }
}

void SessionManager::OnTransportEvent(TransportBase* transport, int event, const char* detail) {
    if (handler_) handler_->OnSessionError(this, transport, event, detail);
}

void SessionManager::OnTransportConnected() {
    SetState(kSessionConnected);
    evbuffer* input = nullptr;
    evbuffer* output = nullptr;
    transport_->GetBuffers(&input, &output);
    const int ready = protocol_->TransportReady(transport_);
    if (ready < 0) {
        VOPA_LOG_ERROR(log_, "TransportReady failed: {}", ready);
        OnProtocolFailed();
        return;
    }
    if (!input) return;
    // Hooked before the first Consume: bytes another thread adds in between then schedule their
    // own read instead of lying unnoticed until the next addition.
    HookInput(input);
    // Bytes that arrived before the hook are handed over here.
    const size_t before = evbuffer_get_length(input);
    const int consumed = protocol_->Consume(input, output);
    bytesConsumed_ += before - evbuffer_get_length(input);
    if (consumed < 0) {
        VOPA_LOG_ERROR(log_, "Consume failed: {}", consumed);
        OnProtocolFailed();
    }
}

void SessionManager::OnProtocolFailed() {
    protocolFailed_ = true;
    if (state_ != kSessionEnded) RunOnPump([this] { DoDisconnect(); });
}

void SessionManager::HookInput(evbuffer* input) {
    UnhookInput();
    inputHook_ = evbuffer_add_cb(input, &SessionManager::OnInputChanged, this);
    // If the callback could not be added, both fields stay null and UnhookInput has nothing to
    // remove.
    if (inputHook_) hookedInput_ = input;
}

void SessionManager::UnhookInput() {
    if (!inputHook_) return;
    evbuffer_remove_cb_entry(hookedInput_, inputHook_);
    inputHook_ = nullptr;
    hookedInput_ = nullptr;
}

void SessionManager::OnInputChanged(evbuffer*, const evbuffer_cb_info* info, void* manager) {
    // The protocol client's own draining lands here too.
    if (info->n_added == 0) return;
    auto* self = static_cast<SessionManager*>(manager);
    self->RunOnPump([self] { self->OnInputAvailable(); });
}

void SessionManager::OnInputAvailable() {
    // A read posted while connected may run after the session has ended, and is dropped here.
    if (state_ != kSessionConnected) return;
    evbuffer* input = nullptr;
    evbuffer* output = nullptr;
    transport_->GetBuffers(&input, &output);
    if (!input) return;
    const size_t before = evbuffer_get_length(input);
    const int consumed = protocol_->Consume(input, output);
    if (consumed < 0) {
        VOPA_LOG_ERROR(log_, "Consume failed: {}", consumed);
        protocolFailed_ = true;
        // Posted even on the pump's thread, since this may be running inside the input buffer's
        // own callback and the buffer is still read below. The state is tested again because the
        // session may have ended before the task runs.
        PostToPump([this] {
            if (state_ != kSessionEnded) RunOnPump([this] { DoDisconnect(); });
        });
    }
    bytesConsumed_ += before - evbuffer_get_length(input);
    VOPA_LOG_TRACE(log_, "Total bytes consumed: {}kb", static_cast<uint32_t>(bytesConsumed_ / 1024));
}
