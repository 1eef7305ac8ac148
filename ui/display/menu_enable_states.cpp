/*
 * Derives what to offer from the picture, the monitor count and the capability bits, keeping no
 * state.
 */
#include "ui/display/menu_enable_states.h"

#include "ui/display/display_menu_plan.h"

namespace vopa {

MenuEnableStates MenuEnableStatesFor(bool bitmapReady, int monitorCount, uint32_t capabilityBits) {
    const bool matchesResolution = (capabilityBits & kCapabilityResolutionMatching) != 0;
    return {.pictureCommands = bitmapReady,
            .displaysMenu = bitmapReady && (monitorCount >= 2 || matchesResolution),
            .privacyMode = (capabilityBits & kCapabilityPrivacyMode) != 0,
            .receiveAudio = (capabilityBits & kCapabilityAudioCaptureChoice) != 0};
}

}  // namespace vopa
