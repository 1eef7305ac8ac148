#pragma once

#include <cstdint>

namespace vopa {

// Which of the window's menus and commands are offered. File and Disconnect
// always are.
struct MenuEnableStates {
    bool pictureCommands = false;  // View, Remote, Send Key and the commands that act on the picture
    bool displaysMenu = false;
    bool privacyMode = false;
    bool receiveAudio = false;

    friend bool operator==(const MenuEnableStates&, const MenuEnableStates&) = default;
};

MenuEnableStates MenuEnableStatesFor(bool bitmapReady, int monitorCount, uint32_t capabilityBits);

}  // namespace vopa
