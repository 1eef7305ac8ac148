/*
 * Checks the events that key codes, scan codes and lock states turn into, the state the encoder
 * keeps between calls, and the order of the scan-code table. Events are turned into short text
 * lines first, so that a case can list what it expects and a failure is easy to read. A capturing
 * log sink lets the tests see dropped keys, which otherwise show only as an empty list.
 */
#include "protocol/corran/key_encoder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "protocol/corran/scan_code_table.h"
#include "protocol/rd_client_base.h"

namespace vopa {
namespace {

// Remote key codes are a keysym plus 0x2000000: Scroll_Lock, keysym 0xFF14, is 0x200FF14. The lock
// names here are such codes, not the state bits of the same names in KeyEncoder.
constexpr uint32_t kShiftL = 0x200FFE1;
constexpr uint32_t kShiftR = 0x200FFE2;
constexpr uint32_t kCapsLock = 0x200FFE5;
constexpr uint32_t kNumLock = 0x200FF7F;
constexpr uint32_t kScrollLock = 0x200FF14;
// Both actions in one call, which stands for a full keystroke and yields a press followed by a
// release.
constexpr uint32_t kPressAndRelease = kRDKeyPress | kRDKeyRelease;

// "key 0x70028 down", "text 'a'", "text 'a' up", "locks caps:1 num:0".
std::string Describe(const rtcproto::InputEvent& event) {
    if (event.has_key()) return fmt::format("key {:#x} {}", event.key().usb_usage(), event.key().pressed() ? "down" : "up");
    if (event.has_text()) {
        std::string line = "text '" + event.text().text() + "'";
        // An unset direction adds nothing, so "text 'a'" and "text 'a' up" tell a missing field
        // from one that is false.
        if (event.text().has_pressed()) line += event.text().pressed() ? " down" : " up";
        return line;
    }
    if (event.has_key_lock_states()) {
        const rtcproto::KeyLockStates& locks = event.key_lock_states();
        // Only the fields present are listed, so a lock outside the mask is missing from the line
        // rather than shown as 0.
        std::string line = "locks";
        if (locks.has_caps_lock()) line += fmt::format(" caps:{}", int(locks.caps_lock()));
        if (locks.has_num_lock()) line += fmt::format(" num:{}", int(locks.num_lock()));
        if (locks.has_scroll_lock()) line += fmt::format(" scroll:{}", int(locks.scroll_lock()));
        return line;
    }
    return "other";
}

std::vector<std::string> Describe(const std::vector<rtcproto::InputEvent>& events) {
    std::vector<std::string> lines;
    for (const auto& event : events) lines.push_back(Describe(event));
    return lines;
}

struct Keystroke {
    uint32_t code;
    uint32_t action;
};

// One row of the key table. `textReleases` applies to the keys in `before` as well as to the
// checked key.
struct KeyCase {
    const char* name;
    std::vector<Keystroke> before;  // keys whose events are not checked
    Keystroke key;
    bool textReleases;
    std::vector<std::string> sent;
};

class KeyEncoderTest : public ::testing::Test {
protected:
    KeyEncoderTest() {
        logger_->SetSinks({sink_});
        // The messages looked for are logged at debug level, so that level is opened for every
        // component.
        logger_->SetLevelRules({Logger::LevelRule(".*", "debug")});
    }
    // Counts over all lines captured so far in the test, so callers compare the number before and
    // after a call.
    int DropLines() const {
        const std::vector<std::string> texts = sink_->texts();
        return static_cast<int>(std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
            return text.find("no USB usage and not a character") != std::string::npos;
        }));
    }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    KeyEncoder encoder_{logger_->GetComponent("rtc_proto_key")};
};

TEST_F(KeyEncoderTest, KeysGoAsUsagesOrAsText) {
    // The cases with shift type lower-case codes and expect upper case, also beyond ASCII: 0xE9
    // becomes 0xC9, which is C3 89 in UTF-8. Carriage return, line feed and the Return keysym must
    // all end at usage 0x70028. Space shows that a printable character with a usage goes as a key,
    // not as text.
    const KeyCase cases[] = {
        {"letter", {}, {0x61, kPressAndRelease}, false, {"text 'a'"}},
        {"letter with left shift", {{kShiftL, kRDKeyPress}}, {0x61, kPressAndRelease}, false, {"text 'A'"}},
        {"letter with right shift", {{kShiftR, kRDKeyPress}}, {0x61, kRDKeyPress}, false, {"text 'A'"}},
        {"shift released", {{kShiftL, kRDKeyPress}, {kShiftL, kRDKeyRelease}}, {0x61, kRDKeyPress}, false,
         {"text 'a'"}},
        {"shift pressed and released at once", {{kShiftL, kPressAndRelease}}, {0x61, kRDKeyPress}, false,
         {"text 'a'"}},
        {"one shift of two released", {{kShiftL, kRDKeyPress}, {kShiftR, kRDKeyPress}, {kShiftL, kRDKeyRelease}},
         {0xE9, kRDKeyPress}, false, {"text '\xC3\x89'"}},
        {"shift key itself", {}, {kShiftL, kPressAndRelease}, false, {"key 0x700e1 down", "key 0x700e1 up"}},
        {"carriage return", {}, {13, kRDKeyPress}, false, {"key 0x70028 down"}},
        {"line feed", {}, {10, kRDKeyPress}, false, {"key 0x70028 down"}},
        {"Return keysym", {}, {0x200FF0D, kPressAndRelease}, false, {"key 0x70028 down", "key 0x70028 up"}},
        {"backspace character", {}, {8, kRDKeyRelease}, false, {"key 0x7002a up"}},
        {"delete character", {}, {127, kRDKeyPress}, false, {"key 0x7004c down"}},
        {"Menu takes its first row", {}, {0x200FF67, kRDKeyPress}, false, {"key 0x70065 down"}},
        {"space", {}, {0x20, kRDKeyPress}, false, {"key 0x7002c down"}},
        {"F24", {}, {0x200FFD5, kRDKeyPress}, false, {"key 0x70073 down"}},
        {"KP_0", {}, {0x200FFB0, kRDKeyPress}, false, {"key 0x70062 down"}},
        {"Super_R", {}, {0x200FFEC, kRDKeyPress}, false, {"key 0x700e7 down"}},
        {"text release not taken", {}, {0x61, kRDKeyRelease}, false, {}},
        {"text with releases", {}, {0x61, kPressAndRelease}, true, {"text 'a' down", "text 'a' up"}},
        {"text release alone", {}, {0x61, kRDKeyRelease}, true, {"text 'a' up"}},
        {"astral character", {}, {0x1F600, kRDKeyPress}, false, {"text '\xF0\x9F\x98\x80'"}},
        {"Caps_Lock press", {}, {kCapsLock, kRDKeyPress}, false, {"key 0x70039 down"}},
    };
    for (const KeyCase& c : cases) {
        // A new encoder for each case, or a shift left down by one would change the letters of the
        // next.
        KeyEncoder encoder(logger_->GetComponent("rtc_proto_key"));
        for (const Keystroke& key : c.before) encoder.EncodeKey(key.code, key.action, c.textReleases);
        EXPECT_EQ(Describe(encoder.EncodeKey(c.key.code, c.key.action, c.textReleases).events), c.sent) << c.name;
    }
    // All encoders of the loop log through the same sink, so one line from any case with a usage
    // is enough.
    EXPECT_TRUE(sink_->HasText("RTC Send via usbkeycode"));
}

TEST_F(KeyEncoderTest, LockKeysToggleTheirBitOnPressOnly) {
    struct Case {
        uint32_t key;
        uint32_t bit;
    };
    for (const Case c : {Case{kCapsLock, 0x1}, Case{kNumLock, 0x2}, Case{kScrollLock, 0x4}}) {
        // Starts each lock key from a state word of 0, so its bit is the only one that can be set.
        KeyEncoder encoder(logger_->GetComponent("rtc_proto_key"));
        EXPECT_EQ(encoder.EncodeKey(c.key, kRDKeyPress, false).toggledLock, c.bit);
        EXPECT_EQ(encoder.keyLockState(), c.bit);
        EXPECT_EQ(encoder.EncodeKey(c.key, kRDKeyRelease, false).toggledLock, 0u);
        EXPECT_EQ(encoder.keyLockState(), c.bit);
        // The lock is on at this point. Press and release together must flip it once, to off; two
        // flips would leave it on.
        EXPECT_EQ(encoder.EncodeKey(c.key, kPressAndRelease, false).toggledLock, c.bit);
        EXPECT_EQ(encoder.keyLockState(), 0u);
    }
    // An ordinary letter must not report a toggled lock.
    EXPECT_EQ(encoder_.EncodeKey(0x61, kRDKeyPress, false).toggledLock, 0u);
}

TEST_F(KeyEncoderTest, LockStatesCarryTheMaskedBitsAndKeepThem) {
    // State 0x7 has all three bits on, but mask 0x1 lets only caps through, both to the message
    // and to the kept word.
    EXPECT_EQ(Describe(encoder_.EncodeKeyLockStates(0x1, 0x7)), "locks caps:1");
    EXPECT_EQ(encoder_.keyLockState(), 0x1u);
    // Num is selected and off, scroll selected and on. Caps is not selected and stays set, so the
    // word becomes 0x1 | 0x4 = 0x5.
    EXPECT_EQ(Describe(encoder_.EncodeKeyLockStates(0x6, 0x4)), "locks num:0 scroll:1");
    EXPECT_EQ(encoder_.keyLockState(), 0x5u);
    // An empty mask still gives a lock-state event, but one with no fields, and the kept word does
    // not change.
    EXPECT_EQ(Describe(encoder_.EncodeKeyLockStates(0x0, 0x7)), "locks");
    EXPECT_EQ(encoder_.keyLockState(), 0x5u);
    EXPECT_EQ(Describe(encoder_.EncodeKeyLockStates(0x7, 0x0)), "locks caps:0 num:0 scroll:0");
    EXPECT_EQ(encoder_.keyLockState(), 0u);
}

TEST_F(KeyEncoderTest, CodesThatAreNotCharactersSendNothing) {
    // The first value past the Unicode range, both ends of the surrogates, and a code in the
    // remote-key range that has no USB usage.
    for (uint32_t code : {0x110000u, 0xD800u, 0xDFFFu, 0x2000041u}) {
        const int before = DropLines();
        // Text releases are taken here, so neither direction could be left out for another reason.
        EXPECT_TRUE(encoder_.EncodeKey(code, kPressAndRelease, true).events.empty()) << std::hex << code;
        // One line for both directions: the key is dropped before they are looped over.
        EXPECT_EQ(DropLines(), before + 1) << std::hex << code;
    }
}

TEST_F(KeyEncoderTest, ScanCodesGoAsTheirUsage) {
    struct Case {
        int32_t scanCode;
        uint32_t usage;
    };
    // The upper half of a usage is the HID usage page, 0x07 for the keyboard and 0x0C for consumer
    // controls. A prefix of 0xE0 in the scan code picks another key: 0x1C is Enter, 0xE01C the one
    // on the keypad.
    const Case cases[] = {
        {0x1C, 0x70028},     // Enter
        {0xE01C, 0x70058},   // NumpadEnter
        {0xE037, 0x70046},   // PrintScreen
        {0xE01D, 0x700E4},   // ControlRight
        {0xE038, 0x700E6},   // AltRight
        {0x7D, 0x70089},     // IntlYen
        {0x2B, 0x70031},     // Backslash before IntlHash
        {0xE022, 0xC00CD},   // MediaPlayPause
        {0xE067, 0xC0227},   // BrowserRefresh
        {0x1001C, 0x70028},  // only the low 16 bits count
        {0xE0FF, 0},         // no such key
        {0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<rtcproto::InputEvent> events = encoder_.EncodeScanCode(c.scanCode, kPressAndRelease);
        // An unknown scan code is not dropped: it still sends its press and release, with usage 0.
        EXPECT_EQ(Describe(events), (std::vector<std::string>{fmt::format("key {:#x} down", c.usage),
                                                              fmt::format("key {:#x} up", c.usage)}))
            << std::hex << c.scanCode;
    }
    EXPECT_EQ(encoder_.EncodeScanCode(0x1C, kRDKeyRelease).size(), 1u);
    // Encoding scan codes writes no log line, unlike encoding key codes.
    EXPECT_TRUE(sink_->texts().empty());
}

TEST(ScanCodeTableTest, RowsAscendByUsage) {
    const std::span<const corran::ScanCodeRow> rows = corran::ScanCodeTable();
    ASSERT_EQ(rows.size(), 173u);
    // The strict comparison rules out duplicate usages as well as rows out of order.
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].usage, rows[i].usage) << rows[i].code;
    // The first row holds usage 0, the same value that an unknown scan code gives.
    EXPECT_EQ(rows.front().usage, 0u);
    // A row in the middle and the last one are checked by name, so an inserted or missing row
    // shows even if the order still holds.
    EXPECT_STREQ(rows[7].code, "KeyA");
    EXPECT_STREQ(rows.back().code, "MailSend");
    // Found by its usage, because its scan code of 0 does not identify it: encoding scan code 0
    // gives usage 0, not 0x70048.
    const auto pause = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.usage == 0x70048; });
    ASSERT_NE(pause, rows.end());
    EXPECT_EQ(pause->scanCode, 0);
}

}  // namespace
}  // namespace vopa
