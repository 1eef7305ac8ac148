#pragma once

#include "transport/session_state.h"

class SessionManager;
class TransportBase;

// The session manager's owner. Called on the session pump.
class SessionUpdateHandler {
public:
    virtual ~SessionUpdateHandler() = default;

    virtual void OnSessionState(SessionManager* /*manager*/, _SessionState /*state*/) {}
    // Relays a transport's connect-progress event; `detail` may be null.
    virtual void OnSessionError(SessionManager* /*manager*/, TransportBase* /*transport*/, int /*event*/,
                                const char* /*detail*/) {}
};
