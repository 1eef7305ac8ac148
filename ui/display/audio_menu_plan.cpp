/*
 * Turns the remote audio devices into checkable menu entries, with the check marks taken from the
 * current stream-to-device pairs.
 */
#include "ui/display/audio_menu_plan.h"

#include <fmt/format.h>

#include <algorithm>

namespace vopa {

std::vector<MenuEntry> BuildReceiveAudioMenu(const std::vector<AudioCaptureDevice>& devices,
                                             const std::vector<AudioTrackSource>& sources) {
    std::vector<MenuEntry> entries;
    for (const AudioCaptureDevice& device : devices) {
        // Both halves of the pair must match: device "7" paired only with "microphone" stays
        // unchecked. Sources that name an unlisted device have no effect.
        const bool captured = std::any_of(sources.begin(), sources.end(), [&](const AudioTrackSource& source) {
            return source.first == kDesktopAudioStream && source.second == device.id;
        });
        MenuEntry entry{.text = fmt::format("{} ({} channel @ {}hz) ID:{}", device.name, device.channels,
                                            device.sampleRate, device.id),
                        .checkable = true,
                        .checked = captured,
                        .choice = MenuChoice::kAudioDevice};
        entry.deviceId = device.id;
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace vopa
