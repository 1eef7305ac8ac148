#pragma once

#include <cstdint>

// State of one session's connection, driven by its transport's reports.
enum _SessionState : int32_t {
    kSessionEnded = 0,
    kSessionConnecting = 1,
    kSessionReconnecting = 2,
    kSessionConnected = 3,
};

// "Ended", "Connecting", "Reconnecting" or "Connected", chosen by the two low bits.
const char* SessionStateName(_SessionState state);
