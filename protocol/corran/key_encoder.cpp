/*
 * Encodes each key in fixed steps: track shift, apply upper case, map control characters, then
 * look for a USB usage and fall back to text. Calls must come in the order of the keystrokes,
 * since held shift keys carry over from one call to the next. The lock word is shared by key
 * presses, which flip it, and explicit lock states, which overwrite selected bits.
 */
#include "protocol/corran/key_encoder.h"

#include "base/logging/log.h"
#include "base/strings/utf.h"
#include "protocol/corran/key_usage_table.h"
#include "protocol/corran/scan_code_table.h"
#include "protocol/rd_client_base.h"
#include "session/keys/case_maps.h"
#include "session/keys/remote_key_code.h"

namespace vopa {
namespace {

constexpr uint32_t Rdk(int32_t rdk) { return static_cast<uint32_t>(rdk); }

// Surrogates and values past 0x10FFFF have no valid UTF-8 form.
constexpr bool IsUnicodeScalar(uint32_t code) { return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF); }

uint32_t LockBitOfKey(uint32_t code) {
    switch (code) {
    case Rdk(keys::rdk::Caps_Lock): return KeyEncoder::kCapsLock;
    case Rdk(keys::rdk::Num_Lock): return KeyEncoder::kNumLock;
    case Rdk(keys::RdkOfKeysym(0xFF14)): return KeyEncoder::kScrollLock;
    default: return 0;
    }
}

rtcproto::InputEvent KeyEvent(uint32_t usage, bool pressed) {
    rtcproto::InputEvent event;
    event.mutable_key()->set_usb_usage(usage);
    event.mutable_key()->set_pressed(pressed);
    return event;
}

}  // namespace

// Each shift has its own bit, so releasing one while the other is down keeps the shift. Press is
// applied before release: a code with both actions leaves the bit clear. Other keys have bit 0 and
// change nothing.
void KeyEncoder::TrackShift(uint32_t code, uint32_t action) {
    uint32_t bit = 0;
    if (code == Rdk(keys::rdk::Shift_L)) bit = 0x1;
    if (code == Rdk(keys::rdk::Shift_R)) bit = 0x2;
    if (action & kRDKeyPress) shiftState_ |= bit;
    if (action & kRDKeyRelease) shiftState_ &= ~bit;
}

KeyEncoder::EncodedKey KeyEncoder::EncodeKey(uint32_t code, uint32_t action, bool textReleases) {
    // Must run first, so that a shift press or release takes effect before the case of this key is
    // chosen.
    TrackShift(code, action);
    if (shiftState_) code = keys::KeysymToUpper(code);
    code = corran::KeyOfControlCharacter(code);

    EncodedKey encoded;
    if (const std::optional<uint32_t> usage = corran::UsbUsageOfKey(code)) {
        VOPA_LOG_DEBUG(log_, "RTC Send via usbkeycode");
        for (bool pressed : RDKeyDirections(action)) encoded.events.push_back(KeyEvent(*usage, pressed));
    } else if (!IsUnicodeScalar(code)) {
        // Neither a key the host knows nor a character: nothing to type.
        VOPA_LOG_DEBUG(log_, "Dropping key {:#x}: no USB usage and not a character", code);
        return encoded;
    } else {
        const std::string text = Utf32ToUtf8(std::u32string(1, static_cast<char32_t>(code)));
        for (bool pressed : RDKeyDirections(action)) {
            // A release alone then yields no events at all.
            if (!pressed && !textReleases) continue;
            rtcproto::InputEvent event;
            event.mutable_text()->set_text(text);
            // Left unset otherwise, so the text event carries no direction.
            if (textReleases) event.mutable_text()->set_pressed(pressed);
            encoded.events.push_back(std::move(event));
        }
    }
    // Outside the loop over directions, so press and release in one call flip the lock just once.
    if (const uint32_t lock = LockBitOfKey(code); lock && (action & kRDKeyPress)) {
        keyLockState_ ^= lock;
        encoded.toggledLock = lock;
    }
    return encoded;
}

std::vector<rtcproto::InputEvent> KeyEncoder::EncodeScanCode(int32_t scanCode, uint32_t action) const {
    // Only the low 16 bits count: 0x1001C is looked up as 0x1C. The method touches neither the
    // shift nor the lock state.
    const uint32_t usage = corran::UsbUsageOfScanCode(static_cast<uint16_t>(scanCode));
    std::vector<rtcproto::InputEvent> events;
    for (bool pressed : RDKeyDirections(action)) events.push_back(KeyEvent(usage, pressed));
    return events;
}

rtcproto::InputEvent KeyEncoder::EncodeKeyLockStates(uint32_t mask, uint32_t state) {
    rtcproto::InputEvent event;
    rtcproto::KeyLockStates& locks = *event.mutable_key_lock_states();
    // A lock outside the mask stays absent from the message, which differs from being sent as off.
    if (mask & kCapsLock) locks.set_caps_lock(state & kCapsLock);
    if (mask & kNumLock) locks.set_num_lock(state & kNumLock);
    if (mask & kScrollLock) locks.set_scroll_lock(state & kScrollLock);
    // Bits outside the mask survive: with 0x1 kept, mask 0x6 and state 0x4 give 0x5.
    keyLockState_ = (keyLockState_ & ~mask) | (state & mask);
    return event;
}

}  // namespace vopa
