#pragma once

#include <cstdint>
#include <optional>

// How a remote key code reaches a Corran host: keys with a USB HID usage
// travel as key events, every other key as its character.
namespace vopa::corran {

// The key that a control character (backspace, tab, line feed, return,
// escape, delete) stands for; any other code comes back unchanged.
uint32_t KeyOfControlCharacter(uint32_t code);

// The USB HID usage (page in the upper 16 bits, usage id in the lower) of a
// remote key code, or none for a key that travels as text: letters, digits
// and punctuation among them.
std::optional<uint32_t> UsbUsageOfKey(uint32_t code);

}  // namespace vopa::corran
