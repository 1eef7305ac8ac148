/*
 * Decides when two key events belong to one key, and turns events into text for logs. IsSameKey
 * goes from exact evidence to looser evidence and stops at the first answer. The text path runs
 * from KeyEventsToString or the stream operator into ToString, which tries a modifier name, then
 * the table of log names, then the character itself.
 */
#include "session/keys/key_event.h"

#include <algorithm>

#include <fmt/format.h>

#include "session/keys/case_maps.h"
#include "session/keys/key_log_names.h"
#include "session/keys/modifier_tables.h"

namespace vopa::keys {
namespace {

// Characters from 32 to 250 name themselves; written as UTF-8.
std::string CharacterName(int32_t rdk) {
    if (rdk < 32 || rdk > 250) return " ";
    std::string text;
    if (rdk < 0x80) {
        text.push_back(static_cast<char>(rdk));
    } else {
        // Codes from 0x80 up need two bytes: 0xE9 becomes 0xC3 0xA9.
        text.push_back(static_cast<char>(0xC0 | (rdk >> 6)));
        text.push_back(static_cast<char>(0x80 | (rdk & 0x3F)));
    }
    return text;
}

}  // namespace

bool KeyEvent::IsSameKey(const KeyEvent& other) const {
    if (rdk == other.rdk) return true;
    if (scanCode != -1 && scanCode == other.scanCode) return true;
    // Modifiers stop here, so left and right Shift stay two keys unless they share a known scan
    // code.
    if (FindSideModifier(rdk) || FindSideModifier(other.rdk)) return false;
    if (rdk > 0xFFFE || other.rdk > 0xFFFE) return false;
    return KeysymToUpper(static_cast<uint32_t>(rdk)) == KeysymToUpper(static_cast<uint32_t>(other.rdk));
}

std::string KeyEvent::ToString() const {
    const char* direction = down ? "DOWN" : "UP";
    if (const auto modifier = FindSideModifier(rdk)) return fmt::format("{} {}", modifier->name, direction);
    const auto& names = KeyLogNames();
    const auto named = names.find(rdk);
    const std::string name = named != names.end() ? named->second : CharacterName(rdk);
    // The unsigned casts make an unknown scan code of -1 print as 0xffffffff.
    return fmt::format("{:#x}({} sc:{:#x}) {}", static_cast<uint32_t>(rdk), name, static_cast<uint32_t>(scanCode),
                       direction);
}

std::ostream& operator<<(std::ostream& out, const KeyEvent& event) { return out << event.ToString(); }

std::string KeyEventsToString(const std::vector<KeyEvent>& events, std::string_view separator) {
    std::string text;
    for (const KeyEvent& event : events) {
        if (!text.empty()) text += separator;
        text += event.ToString();
    }
    return text;
}

void RemoveKeys(std::vector<KeyEvent>& events, const std::vector<int32_t>& rdks) {
    for (const int32_t rdk : rdks) {
        const auto found = std::find_if(events.begin(), events.end(), [rdk](const KeyEvent& e) { return e.rdk == rdk; });
        // One event goes per listed code, so a code listed twice removes up to two events.
        if (found != events.end()) events.erase(found);
    }
}

}  // namespace vopa::keys
