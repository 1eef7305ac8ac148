#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "transport/session_state.h"
#include "transport/transport_base.h"

struct evbuffer;
struct evbuffer_cb_entry;
struct evbuffer_cb_info;
class MessagePump;
class ProtocolBase;
class SessionUpdateHandler;

namespace vopa {
class LogComponent;
}

// Drives one session's transport (its chain) and joins it to the protocol
// client: transport states become session states, the connected transport's
// bytes go to the protocol client, and the failing transport's id and error
// are kept for the session's error message. Runs on the session pump.
class SessionManager : public TransportUpdateHandler {
public:
    // Error kept when the protocol client refused the connected transport or
    // its bytes and the chain itself reported no error; the session then
    // shows "1.50001" instead of the "1.0" of an ordinary disconnect.
    static constexpr int32_t kProtocolFailedError = 50001;

    explicit SessionManager(const std::shared_ptr<vopa::LogComponent>& parentLog);
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;
    // The owner stops the pump first. Disconnects the transport and stops
    // being its handler, so the chain's own destruction reports to no one.
    ~SessionManager();

    // Before the first Connect; makes this manager the transport's handler.
    void Init(ProtocolBase* protocol, TransportBase* transport, MessagePump* pump, SessionUpdateHandler* handler);

    // On the pump's thread: connects the transport when the session has ended.
    void Connect();
    // The user's disconnect, from any thread.
    void Disconnect();
    // Disconnect without marking it as the user's.
    void DisconnectTransport();

    _SessionState GetState() const { return state_.load(); }
    int32_t GetFailingTransportId() const { return failingTransportId_; }
    int32_t GetErrorCode() const { return errorCode_; }
    uint64_t GetBytesConsumed() const { return bytesConsumed_; }

    void OnTransportStateChanged(TransportBase* transport, int state, int error) override;
    void OnTransportEvent(TransportBase* transport, int event, const char* detail) override;

private:
    static void OnInputChanged(evbuffer* buffer, const evbuffer_cb_info* info, void* manager);

    void SetState(_SessionState state);
    void OnTransportConnected();
    void OnInputAvailable();
    void OnProtocolFailed();
    void DoDisconnect();
    // Inline on the pump's thread, posted to it from anywhere else.
    void RunOnPump(std::function<void()> task);
    void PostToPump(std::function<void()> task);
    void HookInput(evbuffer* input);
    void UnhookInput();

    const std::shared_ptr<vopa::LogComponent> log_;
    ProtocolBase* protocol_ = nullptr;
    TransportBase* transport_ = nullptr;
    MessagePump* pump_ = nullptr;
    SessionUpdateHandler* handler_ = nullptr;
    std::atomic<_SessionState> state_{kSessionEnded};
    std::atomic<bool> userDisconnect_{false};
    bool protocolFailed_ = false;
    uint64_t bytesConsumed_ = 0;
    int32_t failingTransportId_ = 0;
    int32_t errorCode_ = kTransportNoError;
    evbuffer* hookedInput_ = nullptr;
    evbuffer_cb_entry* inputHook_ = nullptr;
    // Tasks posted to the pump run only while this lives.
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
