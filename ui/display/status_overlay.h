#pragma once

#include <optional>

#include "session/rd_session_control.h"

namespace vopa {

// What the connection overlay of a display window shows for a session status.
struct StatusOverlay {
    enum class Text { kConnecting, kReconnecting, kAskingToShare };

    Text text;
    // Connecting: the picture is hidden behind the turning spinner and must
    // be shown again by the next frame.
    bool coversPicture;

    friend bool operator==(const StatusOverlay&, const StatusOverlay&) = default;
};

// The overlay for `status`; none for a status that leaves the window as it
// is. `pictureShown` tells a reconnection from the first connection.
std::optional<StatusOverlay> StatusOverlayFor(RDSessionControl::Status status, bool pictureShown);

}  // namespace vopa
