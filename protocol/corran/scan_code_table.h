#pragma once

#include <cstdint>
#include <span>

// PC keyboard scan codes as a Corran host takes them: by USB HID usage.
namespace vopa::corran {

// One key: its USB HID usage (page in the upper 16 bits), its Windows
// set-1 scan code (an extended key as 0xE0 followed by its code byte; 0
// for a key without one) and the name the web gives its physical key.
struct ScanCodeRow {
    uint32_t usage;
    uint16_t scanCode;
    const char* code;
};

// Every row, in ascending usage order.
std::span<const ScanCodeRow> ScanCodeTable();

// The usage of the first row with `scanCode`; 0 when no row has it.
uint32_t UsbUsageOfScanCode(uint16_t scanCode);

}  // namespace vopa::corran
