#include "protocol/corran/key_usage_table.h"

#include <array>

#include "session/keys/remote_key_code.h"

namespace vopa::corran {
namespace {

constexpr uint32_t Keysym(uint32_t keysym) { return static_cast<uint32_t>(keys::RdkOfKeysym(keysym)); }

struct KeyMapping {
    uint32_t from;
    uint32_t to;
};

constexpr KeyMapping kControlCharacters[] = {
    {8, Keysym(0xFF08)},  {9, Keysym(0xFF09)},  {10, Keysym(0xFF0D)},
    {13, Keysym(0xFF0D)}, {27, Keysym(0xFF1B)}, {127, Keysym(0xFFFF)},
};

struct UsageRow {
    uint32_t usage;
    uint32_t key;
};

// Searched in order: the first row of a key wins.
constexpr UsageRow kUsages[] = {
    {0x7002C, 0x20},  // the space character
    {0x70028, Keysym(0xFF0D)},  // Return
    {0x70029, Keysym(0xFF1B)},  // Escape
    {0x7002A, Keysym(0xFF08)},  // BackSpace
    {0x7002B, Keysym(0xFF09)},  // Tab
    {0x70039, Keysym(0xFFE5)},  // Caps_Lock
    {0x7003A, Keysym(0xFFBE)}, {0x7003B, Keysym(0xFFBF)}, {0x7003C, Keysym(0xFFC0)},  // F1 to F12
    {0x7003D, Keysym(0xFFC1)}, {0x7003E, Keysym(0xFFC2)}, {0x7003F, Keysym(0xFFC3)},
    {0x70040, Keysym(0xFFC4)}, {0x70041, Keysym(0xFFC5)}, {0x70042, Keysym(0xFFC6)},
    {0x70043, Keysym(0xFFC7)}, {0x70044, Keysym(0xFFC8)}, {0x70045, Keysym(0xFFC9)},
    {0x70046, Keysym(0xFF61)},  // Print
    {0x70047, Keysym(0xFF14)},  // Scroll_Lock
    {0x70048, Keysym(0xFF13)},  // Pause
    {0x70049, Keysym(0xFF63)},  // Insert
    {0x7004A, Keysym(0xFF50)},  // Home
    {0x7004B, Keysym(0xFF55)},  // Prior
    {0x7004C, Keysym(0xFFFF)},  // Delete
    {0x7004D, Keysym(0xFF57)},  // End
    {0x7004E, Keysym(0xFF56)},  // Next
    {0x7004F, Keysym(0xFF53)},  // Right
    {0x70050, Keysym(0xFF51)},  // Left
    {0x70051, Keysym(0xFF54)},  // Down
    {0x70052, Keysym(0xFF52)},  // Up
    {0x70053, Keysym(0xFF7F)},  // Num_Lock
    {0x70054, Keysym(0xFFAF)},  // KP_Divide
    {0x70055, Keysym(0xFFAA)},  // KP_Multiply
    {0x70056, Keysym(0xFFAD)},  // KP_Subtract
    {0x70057, Keysym(0xFFAB)},  // KP_Add
    {0x70058, Keysym(0xFF8D)},  // KP_Enter
    {0x70059, Keysym(0xFFB1)}, {0x7005A, Keysym(0xFFB2)}, {0x7005B, Keysym(0xFFB3)},  // KP_1 to KP_9
    {0x7005C, Keysym(0xFFB4)}, {0x7005D, Keysym(0xFFB5)}, {0x7005E, Keysym(0xFFB6)},
    {0x7005F, Keysym(0xFFB7)}, {0x70060, Keysym(0xFFB8)}, {0x70061, Keysym(0xFFB9)},
    {0x70062, Keysym(0xFFB0)},  // KP_0
    {0x70063, Keysym(0xFFAE)},  // KP_Decimal
    {0x70065, Keysym(0xFF67)},  // Menu
    {0x70067, Keysym(0xFFBD)},  // KP_Equal
    {0x70068, Keysym(0xFFCA)}, {0x70069, Keysym(0xFFCB)}, {0x7006A, Keysym(0xFFCC)},  // F13 to F24
    {0x7006B, Keysym(0xFFCD)}, {0x7006C, Keysym(0xFFCE)}, {0x7006D, Keysym(0xFFCF)},
    {0x7006E, Keysym(0xFFD0)}, {0x7006F, Keysym(0xFFD1)}, {0x70070, Keysym(0xFFD2)},
    {0x70071, Keysym(0xFFD3)}, {0x70072, Keysym(0xFFD4)}, {0x70073, Keysym(0xFFD5)},
    {0x70075, Keysym(0xFF6A)},  // Help
    {0x70076, Keysym(0xFF67)},  // Menu again: the row above wins
    {0x70077, Keysym(0xFF60)},  // Select
    {0x70078, Keysym(0xFF6B)},  // Break
    {0x700E0, Keysym(0xFFE3)},  // Control_L
    {0x700E1, Keysym(0xFFE1)},  // Shift_L
    {0x700E2, Keysym(0xFFE9)},  // Alt_L
    {0x700E3, Keysym(0xFFEB)},  // Super_L
    {0x700E4, Keysym(0xFFE4)},  // Control_R
    {0x700E5, Keysym(0xFFE2)},  // Shift_R
    {0x700E6, Keysym(0xFFEA)},  // Alt_R
    {0x700E7, Keysym(0xFFEC)},  // Super_R
};
static_assert(std::size(kUsages) == 74);

}  // namespace

uint32_t KeyOfControlCharacter(uint32_t code) {
    for (const KeyMapping& row : kControlCharacters)
        if (row.from == code) return row.to;
    return code;
}

std::optional<uint32_t> UsbUsageOfKey(uint32_t code) {
    for (const UsageRow& row : kUsages)
        if (row.key == code) return row.usage;
    return std::nullopt;
}

}  // namespace vopa::corran
