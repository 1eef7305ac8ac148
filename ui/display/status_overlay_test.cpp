/*
 * Runs the status mapping with and without a picture already shown; the flag may change the text
 * while connecting and nothing else.
 */
#include "ui/display/status_overlay.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

using Status = RDSessionControl::Status;
using Text = StatusOverlay::Text;

TEST(StatusOverlayTest, CoversThePictureOnlyWhileConnecting) {
    // The expected value needs its own parentheses, as the macro would split its arguments at the
    // comma inside the braces.
    EXPECT_EQ(StatusOverlayFor(Status::kConnecting, false), (StatusOverlay{Text::kConnecting, true}));
    EXPECT_EQ(StatusOverlayFor(Status::kConnecting, true), (StatusOverlay{Text::kReconnecting, true}));
    for (const bool shown : {false, true}) {
        EXPECT_EQ(StatusOverlayFor(Status::kAwaitingInteractiveAuth, shown), (StatusOverlay{Text::kAskingToShare, false}));
        EXPECT_EQ(StatusOverlayFor(Status::kConnected, shown), std::nullopt);
        EXPECT_EQ(StatusOverlayFor(Status::kEnded, shown), std::nullopt);
        EXPECT_EQ(StatusOverlayFor(Status::kNotStarted, shown), std::nullopt);
    }
}

}  // namespace
}  // namespace vopa
