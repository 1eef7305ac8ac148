/*
 * Looks up a state's name by masking it into a four-entry table.
 */
#include "transport/session_state.h"

const char* SessionStateName(_SessionState state) {
    static constexpr const char* kNames[] = {"Ended", "Connecting", "Reconnecting", "Connected"};
    return kNames[static_cast<uint32_t>(state) & 3];
}
