/*
 * Turns modifier masks, key codes and mapping messages into display texts. Modifiers come as a
 * group mask with one bit per modifier or a side mask with a left and a right bit for each, and
 * one table relates the two forms. The combination functions bring the mask to side form where
 * needed, name the modifiers and the key separately, and join the parts so that empty ones leave
 * no separator. Values without a name give an empty text or a hex code, not an error.
 */
#include "contacts/input_profile_texts.h"

#include <array>
#include <cstdio>
#include <unordered_map>

#include <QString>

#include "contacts/input_profile_defaults.h"

namespace vopa {
namespace {

constexpr uint32_t kFirstKeysymCode = 0x2000000;
constexpr uint32_t kF1 = 0x200ffbe;
constexpr uint32_t kF18 = 0x200ffcf;

// The group masks' bits, each with its left and right side bit.
struct ModifierSides {
    uint32_t group;
    uint32_t left;
    uint32_t right;
};
// ModifierDisplayNames pairs entry i with its own name i, so both arrays must keep the same order.
constexpr std::array<ModifierSides, 4> kModifierSides{{
    {0x1, 0x01, 0x02},
    {0x2, 0x04, 0x08},
    {0x4, 0x10, 0x20},
    {0x8, 0x40, 0x80},
}};

// Built once on the first call; the reference stays valid for later callers.
const std::unordered_map<uint32_t, std::string>& NamedKeys() {
    static const auto names = [] {
        std::unordered_map<uint32_t, std::string> table{
            {0x200ff09, "Tab"},      {0x200ff63, "Insert"},     {0x200ffff, "Forward Del"},
            {0x200ff50, "Home"},     {0x200ff08, "Delete"},     {0x200ff7f, "Num Lock"},
            {0x200ff1b, "Esc"},      {0x200ff57, "End"},        {0x20, "Space"},
            {0x200ff51, "\u25c4"},   {0x200ff13, "Pause"},      {0x200ff52, "\u25b2"},
            {0x200ff6b, "Break"},    {0x200ff54, "\u25bc"},     {0x200ff61, "Print Scrn"},
            {0x200ff53, "\u25ba"},   {0x200ff14, "Scroll lock"}, {0x200ff0d, "Enter"},
            {0x200ff55, "Page Up"},  {0x200ff56, "Page Down"},
        };
        // The codes are consecutive: 0x200ffc6 - 0x200ffbe + 1 = 9 gives "F9".
        for (uint32_t code = kF1; code <= kF18; ++code) table[code] = "F" + std::to_string(code - kF1 + 1);
        return table;
    }();
    return names;
}

// The Unicode range without the surrogates, which stand for no character by themselves.
bool IsCharacter(uint32_t code) { return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF); }

std::string HexCode(uint32_t code) {
    // Room for "0x", eight digits and the ending zero, 11 bytes at most.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", code);
    return text;
}

}  // namespace

std::string JoinDisplayTexts(std::string_view first, std::string_view second) {
    if (first.empty()) return std::string(second);
    if (second.empty()) return std::string(first);
    std::string joined(first);
    joined += " - ";
    joined += second;
    return joined;
}

std::string ModifierDisplayNames(uint32_t sideMask) {
    static constexpr std::array<const char*, 4> kNames{"\u21e7 Shift", "Control", "Alt", "\u229e Win"};
    std::string text;
    for (std::size_t i = 0; i < kModifierSides.size(); ++i) {
        // Either side, or both, names the group once: 0x03 gives a single "⇧ Shift".
        if (sideMask & (kModifierSides[i].left | kModifierSides[i].right)) text = JoinDisplayTexts(text, kNames[i]);
    }
    return text;
}

std::string SideModifierDisplayNames(uint32_t sideMask) {
    static constexpr std::array<const char*, 8> kNames{
        "Left \u21e7 Shift", "Right \u21e7 Shift", "Left Control", "Right Control",
        "Left Alt",          "Right Alt",          "Left \u229e Win", "Right \u229e Win",
    };
    std::string text;
    for (std::size_t bit = 0; bit < kNames.size(); ++bit) {
        // The bit number is the index, so the names must stay in bit order: 0x04 is bit 2, "Left
        // Control".
        if (sideMask & (1u << bit)) text = JoinDisplayTexts(text, kNames[bit]);
    }
    return text;
}

std::string KeyDisplayName(uint32_t keyCode) {
    if (keyCode == 0) return {};
    const auto& named = NamedKeys();
    // Looked up before the character test, because 0x20 is a character too and would show as a
    // blank instead of "Space".
    if (const auto found = named.find(keyCode); found != named.end()) return found->second;
    if (keyCode >= kFirstKeysymCode || !IsCharacter(keyCode)) return HexCode(keyCode);
    const char32_t character = keyCode;
    return QString::fromUcs4(&character, 1).toUpper().toStdString();
}

std::string KeyCombinationText(uint32_t sideMask, uint32_t keyCode) {
    return JoinDisplayTexts(ModifierDisplayNames(sideMask), KeyDisplayName(keyCode));
}

std::string SideKeyCombinationText(uint32_t sideMask, uint32_t keyCode) {
    return JoinDisplayTexts(SideModifierDisplayNames(sideMask), KeyDisplayName(keyCode));
}

std::string FromCombinationText(const client::InputProfileKeyboardMapping& mapping) {
    // A side mask wins over the group mask, which is read only when no side bit is set.
    if (mapping.from_side_modifiers() != 0) {
        return SideKeyCombinationText(mapping.from_side_modifiers(), mapping.from_key());
    }
    // The left bits serve only as a carrier, since the text names groups without sides: 0x6
    // becomes 0x14 and shows "Control - Alt".
    return KeyCombinationText(GroupToLeftSideModifiers(mapping.from_modifiers()), mapping.from_key());
}

std::string ToCombinationText(const client::InputProfileKeyboardMapping& mapping) {
    return KeyCombinationText(mapping.to_modifiers(), mapping.to_key());
}

std::string MouseActionNames(const client::InputProfileMouseMapping& mapping) {
    std::string_view action;
    // The wheel comes first, so a button set beside it is not shown. With neither a wheel nor a
    // known button, only the modifiers remain.
    if (mapping.wheel()) {
        action = "Scroll";
    } else if (mapping.button() == kLeftMouseButton) {
        action = "Left Click";
    } else if (mapping.button() == kRightMouseButton) {
        action = "Right Click";
    }
    return JoinDisplayTexts(ModifierDisplayNames(mapping.modifiers()), action);
}

std::string ShortcutActionNames(int action) {
    static constexpr std::array<const char*, 15> kNames{
        "Zoom In",       "Zoom Out", "Toggle Fullscreen", "Disconnect Session",       "Quit",
        "Zoom To Actual Size", "Minimize", "Zoom To Fit", "Cycle Window", "Hide",
        "Toggle Windows Shortcuts", "Get Clipboard", "Cycle Remote Displays", "Show Next Tab", "Show Previous Tab",
    };
    // Actions count from 1, so 15 is the last index plus one; 0 and 16 give an empty text.
    if (action < 1 || action > static_cast<int>(kNames.size())) return {};
    return kNames[action - 1];
}

uint32_t GroupToLeftSideModifiers(uint32_t groupMask) {
    uint32_t side = 0;
    for (const auto& sides : kModifierSides) {
        if (groupMask & sides.group) side |= sides.left;
    }
    return side;
}

// The side is lost here: 0x28, both right bits, gives 0x6, which converts back to 0x14, both left
// bits.
uint32_t SideToGroupModifiers(uint32_t sideMask) {
    uint32_t group = 0;
    for (const auto& sides : kModifierSides) {
        if (sideMask & (sides.left | sides.right)) group |= sides.group;
    }
    return group;
}

}  // namespace vopa
