#pragma once

#include <vector>

#include "protocol/stream_info.h"
#include "ui/display/menu_entry.h"

namespace vopa {

// The stream whose capture device the Receive Audio menu chooses.
inline constexpr char kDesktopAudioStream[] = "desktopaudio";

// One entry per remote audio device, in the host's order, checked when the
// desktop sound is captured from it.
std::vector<MenuEntry> BuildReceiveAudioMenu(const std::vector<AudioCaptureDevice>& devices,
                                             const std::vector<AudioTrackSource>& sources);

}  // namespace vopa
