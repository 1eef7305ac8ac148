// The stored form of the input profiles, checked against the protocol
// compiler's own encoding, and what happens to values this schema does not
// know.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "contacts/proto/input_profiles.pb.h"
#include "contacts/testing/protoc_encode.h"

namespace vopa {
namespace {

using namespace std::string_literals;
using client::InputProfile;
using client::InputProfileKeyboardMapping;
using client::InputProfileKeyShortcut;
using client::InputProfileKeyShortcuts;
using client::InputProfiles;

constexpr uint32_t kTab = 0x200ff09;
constexpr uint32_t kLeft = 0x200ff51;

struct EncodingCase {
    const char* label;
    const char* type;
    const char* text;
    std::function<std::unique_ptr<google::protobuf::MessageLite>()> build;
};
void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.label; }

class InputProfilesEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(InputProfilesEncodingTest, MatchesTheCompilersEncodingAndParsesBack) {
    const auto& param = GetParam();
    const auto expected = testing::ProtocEncode("input_profiles.proto", param.type, param.text);
    ASSERT_TRUE(expected) << "protoc could not encode the text";
    const auto message = param.build();
    EXPECT_EQ(message->GetTypeName(), param.type);
    EXPECT_EQ(message->SerializeAsString(), *expected);

    std::unique_ptr<google::protobuf::MessageLite> read(message->New());
    ASSERT_TRUE(read->ParseFromString(*expected));
    EXPECT_EQ(read->SerializeAsString(), *expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, InputProfilesEncodingTest,
    ::testing::Values(
        EncodingCase{"Mapping", "vopa.client.InputProfileKeyboardMapping",
                     "enabled: true persistent: false from_modifiers: 6 from_side_modifiers: 4 to_modifiers: 64 "
                     "from_key: 33619721 to_key: 113 from_scan_code: 4294967295",
                     [] {
                         auto mapping = std::make_unique<InputProfileKeyboardMapping>();
                         mapping->set_enabled(true);
                         mapping->set_persistent(false);
                         mapping->set_from_modifiers(6);
                         mapping->set_from_side_modifiers(4);
                         mapping->set_to_modifiers(0x40);
                         mapping->set_from_key(kTab);
                         mapping->set_to_key('q');
                         mapping->set_from_scan_code(0xFFFFFFFF);
                         return mapping;
                     }},
        EncodingCase{"Profile", "vopa.client.InputProfile",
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
                         mouse->mutable_pinch()->set_enabled(false);
                         profile->set_modified_key_modifier(0x200ffe3);
                         return profile;
                     }},
        EncodingCase{"ProfilesWithNegativeOpaqueInt", "vopa.client.InputProfiles",
                     R"(opaque_int: -1 profiles { id: "a" } profiles { name: "b" })",
                     [] {
                         auto profiles = std::make_unique<InputProfiles>();
                         profiles->set_opaque_int(-1);
                         profiles->add_profiles()->set_id("a");
                         profiles->add_profiles()->set_name("b");
                         return profiles;
                     }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(InputProfilesWireTest, ScanCodeNoneTakesFiveBytesAndAnAbsentOneReadsZero) {
    InputProfileKeyboardMapping mapping;
    EXPECT_EQ(mapping.from_scan_code(), 0u);
    mapping.set_from_scan_code(0xFFFFFFFF);
    EXPECT_EQ(mapping.SerializeAsString(), "\x40\xff\xff\xff\xff\x0f"s);

    InputProfiles empty;
    ASSERT_TRUE(empty.ParseFromString(""));
    EXPECT_EQ(empty.profiles_size(), 0);
}

TEST(InputProfilesWireTest, AnAbsentKeyboardPartReadsConversionsOff) {
    InputProfile profile;
    ASSERT_TRUE(profile.ParseFromString("\x0a\x01x"s));
    EXPECT_FALSE(profile.has_keyboard_mappings());
    EXPECT_FALSE(profile.keyboard_mappings().conversions_enabled());
    EXPECT_EQ(profile.key_shortcuts().send_system_shortcuts(), client::SEND_SHORTCUTS_NEVER);
}

// Bytes that this schema does not fully know must come back as they were,
// after the known fields.
struct UnknownCase {
    const char* label;
    std::function<std::unique_ptr<google::protobuf::MessageLite>()> make;
    std::string wire;
    std::function<void(const google::protobuf::MessageLite&)> check;
    std::string rewritten;
};
void PrintTo(const UnknownCase& c, std::ostream* out) { *out << c.label; }

class InputProfilesUnknownTest : public ::testing::TestWithParam<UnknownCase> {};

TEST_P(InputProfilesUnknownTest, SurviveAReadAndAWrite) {
    const auto& param = GetParam();
    const auto message = param.make();
    ASSERT_TRUE(message->ParseFromString(param.wire));
    param.check(*message);
    EXPECT_EQ(message->SerializeAsString(), param.rewritten);
}

const InputProfileKeyShortcut& AsShortcut(const google::protobuf::MessageLite& message) {
    return static_cast<const InputProfileKeyShortcut&>(message);
}
const InputProfileKeyShortcuts& AsShortcuts(const google::protobuf::MessageLite& message) {
    return static_cast<const InputProfileKeyShortcuts&>(message);
}

INSTANTIATE_TEST_SUITE_P(
    Values, InputProfilesUnknownTest,
    ::testing::Values(
        UnknownCase{"ShortcutActionZero", [] { return std::make_unique<InputProfileKeyShortcut>(); }, "\x08\x00"s,
                    [](const auto& message) {
                        EXPECT_FALSE(AsShortcut(message).has_action());
                        EXPECT_EQ(AsShortcut(message).action(), client::SHORTCUT_ZOOM_IN);
                    },
                    "\x08\x00"s},
        UnknownCase{"ShortcutActionSeventeen", [] { return std::make_unique<InputProfileKeyShortcut>(); },
                    "\x08\x11\x10\x01"s,
                    [](const auto& message) {
                        EXPECT_FALSE(AsShortcut(message).has_action());
                        EXPECT_TRUE(AsShortcut(message).enabled());
                    },
                    "\x10\x01\x08\x11"s},
        UnknownCase{"ShortcutActionSixteenIsKnown", [] { return std::make_unique<InputProfileKeyShortcut>(); },
                    "\x08\x10"s,
                    [](const auto& message) { EXPECT_EQ(AsShortcut(message).action(), client::SHORTCUT_RESERVED_16); },
                    "\x08\x10"s},
        UnknownCase{"SendShortcutsFour", [] { return std::make_unique<InputProfileKeyShortcuts>(); }, "\x10\x04"s,
                    [](const auto& message) {
                        EXPECT_FALSE(AsShortcuts(message).has_send_system_shortcuts());
                        EXPECT_EQ(AsShortcuts(message).send_system_shortcuts(), client::SEND_SHORTCUTS_NEVER);
                    },
                    "\x10\x04"s},
        UnknownCase{"ShortcutsFieldOne", [] { return std::make_unique<InputProfileKeyShortcuts>(); },
                    "\x08\x05\x10\x02"s,
                    [](const auto& message) {
                        EXPECT_EQ(AsShortcuts(message).send_system_shortcuts(), client::SEND_SHORTCUTS_ON_CONNECT);
                    },
                    "\x10\x02\x08\x05"s},
        UnknownCase{"ProfileFieldsSixToEight", [] { return std::make_unique<InputProfile>(); },
                    "\x0a\x01"
                    "a\x30\x01\x3a\x01x\x45\x01\x02\x03\x04\x48\x05"s,
                    [](const auto& message) {
                        const auto& profile = static_cast<const InputProfile&>(message);
                        EXPECT_EQ(profile.id(), "a");
                        EXPECT_EQ(profile.modified_key_modifier(), 5u);
                    },
                    "\x0a\x01"
                    "a\x48\x05\x30\x01\x3a\x01x\x45\x01\x02\x03\x04"s}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vopa
