// The stored form of the input profiles, checked against the protocol
// compiler's own encoding, and what happens to values this schema does not
// know.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "contacts/proto/input_profiles.pb.h"
#include "proto/testing/hex.h"
#include "proto/testing/protoc_encode.h"
#include "proto/testing/test_label.h"
#include "proto/testing/wire_case.h"

namespace vopa {
namespace {

using namespace std::string_literals;
using client::InputProfile;
using client::InputProfileKeyboardMapping;
using client::InputProfileKeyShortcut;
using client::InputProfileKeyShortcuts;
using client::InputProfiles;
using proto::testing::Decodes;
using proto::testing::FromHex;
using proto::testing::LabelName;
using proto::testing::ProtocCase;
using proto::testing::WireCase;

// The text forms below give these codes in decimal: 0x200ff09 is 33619721 and 0x200ff51 is
// 33619793. Change both places together.
constexpr uint32_t kTab = 0x200ff09;
constexpr uint32_t kLeft = 0x200ff51;

// Passes the schema's path to the base class, which supplies the built() and encoded() that the
// test compares.
class InputProfilesEncodingTest : public proto::testing::ProtocEncodingTest {
protected:
    InputProfilesEncodingTest() : ProtocEncodingTest("contacts/proto/input_profiles.proto") {}
};

// New() makes an empty message of the same type as built(). It must read the encoded bytes and
// write the very same ones, so neither the field order nor an explicitly set default may be lost.
TEST_P(InputProfilesEncodingTest, MatchesTheCompilersEncodingAndParsesBack) {
    std::unique_ptr<google::protobuf::MessageLite> read(built().New());
    ASSERT_TRUE(read->ParseFromString(encoded()));
    EXPECT_EQ(read->SerializeAsString(), encoded());
}

// Each case states one message twice, as protobuf text and as a builder. Both must set exactly the
// same fields, including those set to false, because a field that is set to its default still
// differs from an absent one.
INSTANTIATE_TEST_SUITE_P(
    Messages, InputProfilesEncodingTest,
    ::testing::Values(
        ProtocCase{"Mapping", "vopa.client.InputProfileKeyboardMapping",
                   "enabled: true persistent: false from_modifiers: 6 from_side_modifiers: 4 to_modifiers: 64 "
                   "from_key: 33619721 to_key: 113 from_scan_code: 4294967295",
                   [] {
                       auto mapping = std::make_unique<InputProfileKeyboardMapping>();
                       mapping->set_enabled(true);
                       // Set although false is the default, because the text names the field too.
                       mapping->set_persistent(false);
                       mapping->set_from_modifiers(6);
                       mapping->set_from_side_modifiers(4);
                       mapping->set_to_modifiers(0x40);
                       mapping->set_from_key(kTab);
                       mapping->set_to_key('q');
                       // The largest 32-bit value, 4294967295 in the text.
                       mapping->set_from_scan_code(0xFFFFFFFF);
                       return mapping;
                   }},
        ProtocCase{"Profile", "vopa.client.InputProfile",
                   R"(id: "com.quorix.vopa.mac.input.mac" name: "macOS"
                      keyboard_mappings { conversions_enabled: true mappings { enabled: true from_key: 33619793 }
                                          no_modifier_defer: true }
                      key_shortcuts { send_system_shortcuts: SEND_SHORTCUTS_IN_FULLSCREEN
                                      shortcuts { action: SHORTCUT_SHOW_PREVIOUS_TAB enabled: true } }
                      mouse { right_click { enabled: true modifiers: 4 button: 4 } middle_click { button: 8 }
                              scroll { wheel: true modifiers: 64 } pinch { enabled: false } }
                      modified_key_modifier: 33619939)",
                   [] {
                       auto profile = std::make_unique<InputProfile>();
                       profile->set_id("com.quorix.vopa.mac.input.mac");
                       profile->set_name("macOS");
                       auto* keyboard = profile->mutable_keyboard_mappings();
                       keyboard->set_conversions_enabled(true);
                       auto* mapping = keyboard->add_mappings();
                       mapping->set_enabled(true);
                       mapping->set_from_key(kLeft);
                       keyboard->set_no_modifier_defer(true);
                       auto* shortcuts = profile->mutable_key_shortcuts();
                       shortcuts->set_send_system_shortcuts(client::SEND_SHORTCUTS_IN_FULLSCREEN);
                       auto* shortcut = shortcuts->add_shortcuts();
                       shortcut->set_action(client::SHORTCUT_SHOW_PREVIOUS_TAB);
                       shortcut->set_enabled(true);
                       auto* mouse = profile->mutable_mouse();
                       mouse->mutable_right_click()->set_enabled(true);
                       mouse->mutable_right_click()->set_modifiers(0x04);
                       mouse->mutable_right_click()->set_button(4);
                       mouse->mutable_middle_click()->set_button(8);
                       mouse->mutable_scroll()->set_wheel(true);
                       mouse->mutable_scroll()->set_modifiers(0x40);
                       // Makes the pinch part present although its only field is false, as "pinch
                       // { enabled: false }" does in the text.
                       mouse->mutable_pinch()->set_enabled(false);
                       profile->set_modified_key_modifier(0x200ffe3);
                       return profile;
                   }},
        ProtocCase{"ProfilesWithNegativeOpaqueInt", "vopa.client.InputProfiles",
                   R"(opaque_int: -1 profiles { id: "a" } profiles { name: "b" })",
                   [] {
                       auto profiles = std::make_unique<InputProfiles>();
                       profiles->set_opaque_int(-1);
                       // One profile has only an id and the other only a name, so each is written
                       // with the other field absent.
                       profiles->add_profiles()->set_id("a");
                       profiles->add_profiles()->set_name("b");
                       return profiles;
                   }}),
    LabelName());

TEST(InputProfilesWireTest, ScanCodeNoneTakesFiveBytesAndAnAbsentOneReadsZero) {
    InputProfileKeyboardMapping mapping;
    // An absent scan code reads 0, which is a different value from the 0xFFFFFFFF set next, so
    // code that needs the latter has to set it.
    EXPECT_EQ(mapping.from_scan_code(), 0u);
    mapping.set_from_scan_code(0xFFFFFFFF);
    // 0x40 is field 8 as a varint. At seven bits a byte, four 0xff bytes carry 28 of the 32 bits
    // and 0x0f the last four.
    EXPECT_EQ(mapping.SerializeAsString(), "\x40\xff\xff\xff\xff\x0f"s);

    InputProfiles empty;
    // No bytes at all are a valid message with nothing set, so a successful parse does not mean
    // that there are profiles.
    ASSERT_TRUE(empty.ParseFromString(""));
    EXPECT_EQ(empty.profiles_size(), 0);
}

TEST(InputProfilesWireTest, AnAbsentKeyboardPartReadsConversionsOff) {
    InputProfile profile;
    // Field 1 with one byte, "x": a profile that has an id and nothing else.
    ASSERT_TRUE(profile.ParseFromString("\x0a\x01x"s));
    EXPECT_FALSE(profile.has_keyboard_mappings());
    // Reading an absent part gives its default values and does not create it, so callers need no
    // check before reading but must use has_keyboard_mappings to tell absent from off.
    EXPECT_FALSE(profile.keyboard_mappings().conversions_enabled());
    // The shortcuts part is absent as well, so this is the default of the enum field.
    EXPECT_EQ(profile.key_shortcuts().send_system_shortcuts(), client::SEND_SHORTCUTS_NEVER);
}

// Bytes that this schema does not fully know must come back as they were,
// after the known fields.
class InputProfilesUnknownTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(InputProfilesUnknownTest, SurviveAReadAndAWrite) {
    const auto& param = GetParam();
    std::unique_ptr<google::protobuf::MessageLite> message(param.type->New());
    // The check runs between reading and writing, so it should only read: a field it changed would
    // show up in the bytes compared afterwards.
    ASSERT_TRUE(message->ParseFromString(FromHex(param.wire)));
    param.check(*message);
    // value() throws when a case gives no rewritten bytes, so every case in this table has to
    // state them.
    EXPECT_EQ(message->SerializeAsString(), FromHex(param.rewritten.value()));
}

// Each case gives the bytes read, then the bytes expected back. They differ where an unknown field
// came before a known one: "08 11 10 01" holds action 17, which the enum lacks, then enabled, and
// is written as "10 01 08 11". Field 1 of the shortcuts moves behind field 2 in the same way. In
// the profile case field 9, "48 05", moves ahead of fields 6, 7 and 8, which keep their order and
// cover three wire types: varint, length-delimited and four-byte.
const WireCase kUnknownCases[] = {
    Decodes<InputProfileKeyShortcut>("ShortcutActionZero", "08 00", "08 00",
                                     [](InputProfileKeyShortcut& m) {
                                         // 0 is not a value of the enum, so the field counts as
                                         // unset and reads as its default, Zoom In. Code that must
                                         // tell the two apart has to ask has_action.
                                         EXPECT_FALSE(m.has_action());
                                         EXPECT_EQ(m.action(), client::SHORTCUT_ZOOM_IN);
                                     }),
    Decodes<InputProfileKeyShortcut>("ShortcutActionSeventeen", "08 11 10 01", "10 01 08 11",
                                     [](InputProfileKeyShortcut& m) {
                                         // Only the unknown action is set aside; the enabled flag
                                         // of the same shortcut is still read.
                                         EXPECT_FALSE(m.has_action());
                                         EXPECT_TRUE(m.enabled());
                                     }),
    Decodes<InputProfileKeyShortcut>(
        "ShortcutActionSixteenIsKnown", "08 10", "08 10",
        [](InputProfileKeyShortcut& m) { EXPECT_EQ(m.action(), client::SHORTCUT_RESERVED_16); }),
    Decodes<InputProfileKeyShortcuts>("SendShortcutsFour", "10 04", "10 04",
                                      [](InputProfileKeyShortcuts& m) {
                                          // 4 lies outside this enum as well, so the setting reads
                                          // as "never" while the stored 4 survives the rewrite.
                                          EXPECT_FALSE(m.has_send_system_shortcuts());
                                          EXPECT_EQ(m.send_system_shortcuts(), client::SEND_SHORTCUTS_NEVER);
                                      }),
    Decodes<InputProfileKeyShortcuts>(
        "ShortcutsFieldOne", "08 05 10 02", "10 02 08 05",
        [](InputProfileKeyShortcuts& m) { EXPECT_EQ(m.send_system_shortcuts(), client::SEND_SHORTCUTS_ON_CONNECT); }),
    Decodes<InputProfile>("ProfileFieldsSixToEight", "0a 01 61 30 01 3a 01 78 45 01 02 03 04 48 05",
                          "0a 01 61 48 05 30 01 3a 01 78 45 01 02 03 04",
                          [](InputProfile& m) {
                              // The known fields on both sides of the unknown ones are read, so
                              // skipping fields 6 to 8 does not lose the parser's place.
                              EXPECT_EQ(m.id(), "a");
                              EXPECT_EQ(m.modified_key_modifier(), 5u);
                          }),
};

INSTANTIATE_TEST_SUITE_P(Values, InputProfilesUnknownTest, ::testing::ValuesIn(kUnknownCases), LabelName());

}  // namespace
}  // namespace vopa
