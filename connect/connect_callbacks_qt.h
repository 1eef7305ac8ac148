#pragma once

#include <QObject>

#include <atomic>
#include <string>
#include <type_traits>

#include "connect/connect_interface_callbacks_impl.h"

namespace vopa {

// Moves seven of the Connect client's callbacks onto the thread this object
// belongs to, queued in the order they were raised with copies of their
// arguments, and hands them to the target there; on that thread itself a
// callback reaches the target at once. Peer messages and ICE-server lists are
// not forwarded. A call that comes due while no target is set is dropped, so
// clearing the target (or destroying this object) before the target goes
// keeps late calls from reaching it.
class ConnectCallbacksQt : public QObject, public ConnectInterfaceCallbacksImpl {
public:
    explicit ConnectCallbacksQt(QObject* parent = nullptr) : QObject(parent) {}

    // Not owned; set and cleared on this object's thread.
    void SetTarget(ConnectInterfaceCallbacks* target) { target_ = target; }

    void OnSignOn() override { Forward(&ConnectInterfaceCallbacks::OnSignOn); }
    void OnSigningIn() override { Forward(&ConnectInterfaceCallbacks::OnSigningIn); }
    void OnClose(int32_t reason, int32_t error) override {
        Forward(&ConnectInterfaceCallbacks::OnClose, reason, error);
    }
    void OnStatusUpdate(const std::string& peerId, bool available) override {
        Forward(&ConnectInterfaceCallbacks::OnStatusUpdate, peerId, available);
    }
    void OnServerInfo(const ConnectServerInfo& info) override {
        Forward(&ConnectInterfaceCallbacks::OnServerInfo, info);
    }
    void OnAuthTokensUpdated(const ConnectTokens& tokens) override {
        Forward(&ConnectInterfaceCallbacks::OnAuthTokensUpdated, tokens);
    }
    void OnAuthCompleted(const ConnectInterface::AuthCompletedInfo& info) override {
        Forward(&ConnectInterfaceCallbacks::OnAuthCompleted, info);
    }

private:
    template <typename... Params>
    void Forward(void (ConnectInterfaceCallbacks::*operation)(Params...), std::decay_t<Params>... args);

    bool IsOwnThread() const;

    // Read by the emitting thread.
    std::atomic<ConnectInterfaceCallbacks*> target_{nullptr};
};

template <typename... Params>
void ConnectCallbacksQt::Forward(void (ConnectInterfaceCallbacks::*operation)(Params...),
                                 std::decay_t<Params>... args) {
    ConnectInterfaceCallbacks* const target = target_;
    if (!target) return;
    if (IsOwnThread()) {
        (target->*operation)(args...);
        return;
    }
    // Queued events to one object keep their order; Qt drops the undelivered
    // ones with the object.
    QMetaObject::invokeMethod(
        this,
        [this, operation, args...] {
            if (ConnectInterfaceCallbacks* const target = target_) (target->*operation)(args...);
        },
        Qt::QueuedConnection);
}

}  // namespace vopa
