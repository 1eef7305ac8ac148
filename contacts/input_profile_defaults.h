#pragma once

#include <cstdint>
#include <string_view>

#include "contacts/proto/input_profiles.pb.h"

// The built-in input profiles and the defaults every profile starts from.
namespace vopa {

inline constexpr char kMacProfileId[] = "com.quorix.vopa.mac.input.mac";
inline constexpr char kWindowsProfileId[] = "com.quorix.vopa.mac.input.windows";
// Item data of the list entries that stand for no profile of the store.
inline constexpr char kEditProfilesItemId[] = "Vopa Edit Profiles Item";
inline constexpr char kAutoProfileItemId[] = "Vopa Auto Profiles Item";
// Item data of the mouse-mapping editor's trigger choices.
inline constexpr char kLeftClickTriggerId[] = "LEFT_CLICK";
inline constexpr char kRightClickTriggerId[] = "RIGHT_CLICK";
inline constexpr char kScrollTriggerId[] = "SCROLL";

// The mouse mapping's `button` values.
inline constexpr uint32_t kLeftMouseButton = 4;
inline constexpr uint32_t kRightMouseButton = 8;
// The `from_scan_code` of a mapping that names no scan code.
inline constexpr uint32_t kNoScanCode = 0xFFFFFFFF;

// Compared byte for byte.
bool IsBuiltInProfileId(std::string_view id);

// Conversions switched on, every menu shortcut enabled, system shortcuts sent
// in full screen, all four mouse mappings present and off.
void SetCommonProfileDefaults(client::InputProfile& profile);
// The built-in profiles, each over the common defaults.
void MacProfileDefaults(client::InputProfile& profile);
void WindowsProfileDefaults(client::InputProfile& profile);

// Appends an enabled, non-persistent conversion with no scan code.
void AddKeyConversion(client::InputProfileKeyboardMappings& mappings, uint32_t fromModifiers, uint32_t fromKey,
                      uint32_t toModifiers, uint32_t toKey);

}  // namespace vopa
