#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "contacts/proto/input_profiles.pb.h"

// What the settings windows show of an input profile: plain UTF-8 texts,
// not translated. Parts are joined by " - ", an empty part left out.
namespace vopa {

std::string JoinDisplayTexts(std::string_view first, std::string_view second);

// The modifier groups of a side mask: "⇧ Shift", "Control", "Alt", "⊞ Win".
std::string ModifierDisplayNames(uint32_t sideMask);
// Each side bit by name, "Left ⇧ Shift" to "Right ⊞ Win", in bit order.
std::string SideModifierDisplayNames(uint32_t sideMask);
// Empty for 0; the name of a named key; else the key's character upper-cased,
// or for a code that is no character its hex form ("0x200FF8D").
std::string KeyDisplayName(uint32_t keyCode);
std::string KeyCombinationText(uint32_t sideMask, uint32_t keyCode);
std::string SideKeyCombinationText(uint32_t sideMask, uint32_t keyCode);
// The conversion's two sides as the settings window lists them.
std::string FromCombinationText(const client::InputProfileKeyboardMapping& mapping);
std::string ToCombinationText(const client::InputProfileKeyboardMapping& mapping);
// Its modifiers and "Scroll", "Left Click" or "Right Click".
std::string MouseActionNames(const client::InputProfileMouseMapping& mapping);
// Empty for a value that names no menu command.
std::string ShortcutActionNames(int action);

// The side mask with each group bit of `groupMask` as its left bit.
uint32_t GroupToLeftSideModifiers(uint32_t groupMask);
// The group mask with a bit for each group one of whose sides is set.
uint32_t SideToGroupModifiers(uint32_t sideMask);

}  // namespace vopa
