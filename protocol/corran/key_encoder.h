#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "proto/rtc/session.pb.h"

namespace vopa {

class LogComponent;

// Turns remote key codes, scan codes and key-lock states into the input
// events of a Corran host, keeping the shift keys held and the lock state
// last sent. Keys with a USB usage go as key events, others as text.
class KeyEncoder {
public:
    // Lock bits of the state word.
    static constexpr uint32_t kCapsLock = 0x1;
    static constexpr uint32_t kNumLock = 0x2;
    static constexpr uint32_t kScrollLock = 0x4;

    struct EncodedKey {
        std::vector<rtcproto::InputEvent> events;
        // The lock bit the key toggled on its press, or 0: its new state
        // goes to the host after the key.
        uint32_t toggledLock = 0;
    };

    explicit KeyEncoder(std::shared_ptr<LogComponent> keyLog) : log_(std::move(keyLog)) {}

    // A remote key code and RDKeyAction bits; `textReleases`: the host takes
    // the release of a key that travels as text.
    EncodedKey EncodeKey(uint32_t code, uint32_t action, bool textReleases);
    std::vector<rtcproto::InputEvent> EncodeScanCode(int32_t scanCode, uint32_t action) const;
    // The lock bits that `mask` selects, set from `state`; kept as sent.
    rtcproto::InputEvent EncodeKeyLockStates(uint32_t mask, uint32_t state);

    uint32_t keyLockState() const { return keyLockState_; }

private:
    void TrackShift(uint32_t code, uint32_t action);

    const std::shared_ptr<LogComponent> log_;
    uint32_t shiftState_ = 0;  // 0x1 left, 0x2 right
    uint32_t keyLockState_ = 0;
};

}  // namespace vopa
