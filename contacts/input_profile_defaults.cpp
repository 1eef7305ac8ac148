/*
 * Fills input profiles with their default settings. Both built-in fillers first lay down the
 * common defaults, then set id and name, append key conversions and override some mouse mappings,
 * so the common step has to come first. The fillers append to repeated fields, so they expect an
 * empty profile; run on a filled one they would double its entries. Conversions match on group
 * masks and produce side masks.
 */
#include "contacts/input_profile_defaults.h"

#include <optional>

namespace vopa {
namespace {

using client::InputProfile;
using client::InputProfileMouseMapping;

// Group masks.
constexpr uint32_t kShift = 0x1;
constexpr uint32_t kControl = 0x2;
constexpr uint32_t kAlt = 0x4;
constexpr uint32_t kWin = 0x8;
// Side masks.
constexpr uint32_t kLeftShift = 0x01;
// The two sets of masks overlap in value but not in meaning: 0x4 is Alt as a group and left
// Control as a side. Swapping them compiles and changes the shortcut.
constexpr uint32_t kLeftControl = 0x04;
constexpr uint32_t kLeftAlt = 0x10;
constexpr uint32_t kLeftWin = 0x40;
// Remote key codes.
constexpr uint32_t kTab = 0x200ff09;
constexpr uint32_t kEscape = 0x200ff1b;
constexpr uint32_t kHome = 0x200ff50;
constexpr uint32_t kLeft = 0x200ff51;
constexpr uint32_t kRight = 0x200ff53;
constexpr uint32_t kEnd = 0x200ff57;
constexpr uint32_t kF4 = 0x200ffc1;
constexpr uint32_t kDelete = 0x200ffff;

// Fields not named here keep their values: the scroll mapping keeps the wheel flag from the common
// defaults. Without a button the field is left unset instead of being written as 0.
void SetMouseMapping(InputProfileMouseMapping& mapping, bool enabled, uint32_t modifiers,
                     std::optional<uint32_t> button) {
    mapping.set_enabled(enabled);
    mapping.set_modifiers(modifiers);
    if (button) mapping.set_button(*button);
}

}  // namespace

bool IsBuiltInProfileId(std::string_view id) { return id == kMacProfileId || id == kWindowsProfileId; }

void SetCommonProfileDefaults(InputProfile& profile) {
    profile.mutable_keyboard_mappings()->set_conversions_enabled(true);
    auto& shortcuts = *profile.mutable_key_shortcuts();
    shortcuts.set_send_system_shortcuts(client::SEND_SHORTCUTS_IN_FULLSCREEN);
    // Relies on the enum values running without a gap from the first action to the last; an action
    // numbered outside this range gets no entry.
    for (int action = client::SHORTCUT_ZOOM_IN; action <= client::SHORTCUT_SHOW_PREVIOUS_TAB; ++action) {
        auto& shortcut = *shortcuts.add_shortcuts();
        shortcut.set_action(static_cast<client::InputProfileShortcutAction>(action));
        shortcut.set_enabled(true);
    }
    auto& mouse = *profile.mutable_mouse();
    // The mutable accessors also create the submessages, so the four mappings exist even while
    // they are off.
    for (InputProfileMouseMapping* mapping :
         {mouse.mutable_right_click(), mouse.mutable_middle_click(), mouse.mutable_scroll(), mouse.mutable_pinch()}) {
        mapping->set_enabled(false);
        // The accessor returns the same pointer on each call, so the comparison is true for the
        // scroll mapping alone.
        mapping->set_wheel(mapping == mouse.mutable_scroll());
    }
}

void MacProfileDefaults(InputProfile& profile) {
    SetCommonProfileDefaults(profile);
    profile.set_id(kMacProfileId);
    profile.set_name("macOS");
    auto& mappings = *profile.mutable_keyboard_mappings();
    // Set for this profile but not for the Windows one.
    mappings.set_no_modifier_defer(true);
    AddKeyConversion(mappings, kControl | kAlt, kTab, kLeftWin, kTab);
    AddKeyConversion(mappings, kAlt, kLeft, kLeftWin, kLeft);
    AddKeyConversion(mappings, kAlt, kRight, kLeftWin, kRight);
    // Control stays Control for Tab and the arrow keys, unlike in the Control-alone mapping
    // further down, which turns it into Win.
    AddKeyConversion(mappings, kControl, kTab, kLeftControl, kTab);
    AddKeyConversion(mappings, kControl | kShift, kTab, kLeftControl | kLeftShift, kTab);
    // Letters are given as plain character codes, while named keys use the constants above.
    AddKeyConversion(mappings, kAlt, kF4, kLeftWin, 'q');
    AddKeyConversion(mappings, kControl, kF4, kLeftWin, 'w');
    // Here the target has one modifier more than the source: 0x2 with 'y' becomes 0x41, left Win
    // and left Shift, with 'z'.
    AddKeyConversion(mappings, kControl, 'y', kLeftWin | kLeftShift, 'z');
    AddKeyConversion(mappings, kControl | kWin, 'f', kLeftWin | kLeftControl, 'f');
    AddKeyConversion(mappings, kControl, kLeft, kLeftControl, kLeft);
    AddKeyConversion(mappings, kControl, kRight, kLeftControl, kRight);
    AddKeyConversion(mappings, kControl | kAlt, kLeft, kLeftControl, kLeft);
    AddKeyConversion(mappings, kControl | kAlt, kRight, kLeftControl, kRight);
    // Control alone acts as Win, held for as long as Control is.
    auto& controlAsWin = *mappings.add_mappings();
    // Built by hand because AddKeyConversion makes non-persistent mappings from group masks. This
    // one is persistent, matches the side mask of left Control, and sets neither a source nor a
    // target key.
    controlAsWin.set_enabled(true);
    controlAsWin.set_persistent(true);
    controlAsWin.set_from_side_modifiers(kLeftControl);
    controlAsWin.set_to_modifiers(kLeftWin);
    controlAsWin.set_from_scan_code(kNoScanCode);

    profile.mutable_key_shortcuts()->set_send_system_shortcuts(client::SEND_SHORTCUTS_IN_FULLSCREEN);
    auto& mouse = *profile.mutable_mouse();
    SetMouseMapping(*mouse.mutable_right_click(), true, kLeftControl, kLeftMouseButton);
    // The modifiers combine to 0x44. Pinch is not touched in either built-in profile and stays
    // off.
    SetMouseMapping(*mouse.mutable_middle_click(), true, kLeftControl | kLeftWin, kLeftMouseButton);
    SetMouseMapping(*mouse.mutable_scroll(), true, kLeftWin, std::nullopt);
}

void WindowsProfileDefaults(InputProfile& profile) {
    SetCommonProfileDefaults(profile);
    profile.set_id(kWindowsProfileId);
    profile.set_name("Windows");
    auto& mappings = *profile.mutable_keyboard_mappings();
    // Control+Alt+End sends Control+Alt+Delete: the source mask is 0x2 | 0x4 = 0x6, the target
    // mask 0x04 | 0x10 = 0x14.
    AddKeyConversion(mappings, kControl | kAlt, kEnd, kLeftControl | kLeftAlt, kDelete);
    AddKeyConversion(mappings, kAlt, kHome, kLeftControl, kEscape);
    AddKeyConversion(mappings, kControl | kAlt, kTab, kLeftAlt, kTab);
    AddKeyConversion(mappings, kControl | kAlt, kLeft, kLeftWin | kLeftControl, kLeft);
    AddKeyConversion(mappings, kControl | kAlt, kRight, kLeftWin | kLeftControl, kRight);

    profile.mutable_key_shortcuts()->set_send_system_shortcuts(client::SEND_SHORTCUTS_IN_FULLSCREEN);
    auto& mouse = *profile.mutable_mouse();
    // The two click mappings are off but still carry a modifier and a button, so the values are
    // there if the flag is switched on.
    SetMouseMapping(*mouse.mutable_right_click(), false, kLeftControl, kLeftMouseButton);
    SetMouseMapping(*mouse.mutable_middle_click(), false, kLeftControl, kLeftMouseButton);
    SetMouseMapping(*mouse.mutable_scroll(), true, kLeftWin, std::nullopt);
}

void AddKeyConversion(client::InputProfileKeyboardMappings& mappings, uint32_t fromModifiers, uint32_t fromKey,
                      uint32_t toModifiers, uint32_t toKey) {
    auto& mapping = *mappings.add_mappings();
    mapping.set_enabled(true);
    mapping.set_persistent(false);
    // Goes to the group field; the side field is left alone, so a caller passing a side mask would
    // match the wrong keys.
    mapping.set_from_modifiers(fromModifiers);
    mapping.set_to_modifiers(toModifiers);
    mapping.set_from_key(fromKey);
    mapping.set_to_key(toKey);
    mapping.set_from_scan_code(kNoScanCode);
}

}  // namespace vopa
