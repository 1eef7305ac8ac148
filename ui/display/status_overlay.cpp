/*
 * Maps a session status to the overlay text and to whether the picture is hidden, keeping no state
 * of its own.
 */
#include "ui/display/status_overlay.h"

namespace vopa {

std::optional<StatusOverlay> StatusOverlayFor(RDSessionControl::Status status, bool pictureShown) {
    using Text = StatusOverlay::Text;
    switch (status) {
        case RDSessionControl::Status::kConnecting:
            return StatusOverlay{pictureShown ? Text::kReconnecting : Text::kConnecting, true};
        case RDSessionControl::Status::kAwaitingInteractiveAuth:
            return StatusOverlay{Text::kAskingToShare, false};
        // Connected, ended and not-started sessions all come here and get no overlay.
        default:
            return std::nullopt;
    }
}

}  // namespace vopa
