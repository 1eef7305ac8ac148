/*
 * Pins down what a computer record contains and how it is set up. One table names the keys with
 * their type, persistence flag and default; a parameterized test checks each row, and a second
 * test compares the whole key set, so a key that is added or dropped shows up either way. The rest
 * covers reading the system type, the defaults CreateServerContact lays over a bare record for a
 * protocol, and UpgradeSettings, which raises older records to settings level 2. Each fixture sets
 * up temporary configuration folders before it creates a record.
 */
#include "contacts/server_contact.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "contacts/contact_keys.h"
#include "contacts/server_contact_codes.h"
#include "contacts/testing/change_recorder.h"
#include "platform/testing/temp_config_folders.h"

namespace vopa {
namespace {

namespace keys = contact_keys;
using ValueType = SerializableContact::ValueType;

// A tag of its own, so that a row can say \"nothing stored\" without naming a type; it serves
// texts, secrets and lists alike.
struct Empty {};
using Default = std::variant<bool, int32_t, double, std::string, Empty>;

// One row per key. `persist` is the flag the property must carry, and keys whose names end in
// NonPersisted have it false.
struct DefaultCase {
    const char* key;
    ValueType type;
    bool persist;
    Default value;  // Empty: an empty text, list or secret
};
void PrintTo(const DefaultCase& c, std::ostream* out) { *out << c.key; }

// Built on the first call, so it is ready both when the parameterized tests are registered and
// when the key-set test reads it. Keys are written out and not taken from contact_keys, so a
// changed constant fails here; even an odd spelling such as LockRemoteScren must stay, as files
// carry it. \"primary\" is wrapped in std::string because a bare literal could also convert to
// bool.
const std::vector<DefaultCase>& ComputerDefaults() {
    static const std::vector<DefaultCase> cases = {
        {"UniqueId", ValueType::String, true, Empty{}},  // any fresh id; checked apart
        {"TypeCode", ValueType::Int, true, 1},
        {"OldDisplayName", ValueType::String, false, Empty{}},
        {"DisplayName", ValueType::String, true, Empty{}},
        {"ConnectDisplayName", ValueType::String, true, Empty{}},
        {"Username", ValueType::SecureString, true, Empty{}},
        {"Password", ValueType::SecureString, true, Empty{}},
        {"PasswordNonPersisted", ValueType::String, false, Empty{}},
        {"PathNonPersisted", ValueType::String, false, Empty{}},
        {"TcpHostName", ValueType::String, true, Empty{}},
        {"TcpPort", ValueType::Int, true, 0},
        {"Domain", ValueType::SecureString, true, Empty{}},
        {"SettingsUpgrade", ValueType::Int, true, 0},
        {"OSTypeCode", ValueType::Int, true, 0},
        {"UsernameCode", ValueType::String, true, Empty{}},
        {"OSVersion", ValueType::String, true, Empty{}},
        {"ProtocolTypeCode", ValueType::Int, true, 3},
        {"ConnectionTypeCode", ValueType::Int, true, 2},
        {"ColorDepthCode", ValueType::Int, true, 2},
        {"RdpPerformanceFlags", ValueType::Int, true, 133},
        {"AudioPlaybackCode", ValueType::Int, true, 2},
        {"WindowPerMonitor", ValueType::Bool, true, false},
        {"SelectedDisplayId", ValueType::String, true, std::string("primary")},
        {"MaxFrameRate", ValueType::Double, true, 0.0},
        {"ResolutionWidth", ValueType::Int, true, 1024},
        {"ResolutionHeight", ValueType::Int, true, 768},
        {"ServerConnectionStatusNonPersisted", ValueType::Int, false, 0},
        {"ServerStartInWindowType", ValueType::Int, true, 0},
        {"Icon", ValueType::String, true, Empty{}},
        {"SorvelId", ValueType::String, true, Empty{}},
        {"KeyboardInputProfileId", ValueType::String, true, Empty{}},
        {"RDGatewayUniqueId", ValueType::String, true, Empty{}},
        {"IsOnline", ValueType::Bool, false, false},
        {"RdpConsoleSession", ValueType::Bool, true, false},
        {"RdpDisableBitmapCaching", ValueType::Bool, true, false},
        {"RdpPrinterRedirection", ValueType::Bool, true, true},
        {"RdpDriveRedirection", ValueType::Bool, true, false},
        {"LockRemoteScren", ValueType::Bool, true, false},
        {"RdpDisableNLA", ValueType::Bool, true, false},
        {"ClipboardRedirection", ValueType::Bool, true, true},
        {"KeyboardAutomaticLocaleDetection", ValueType::Bool, true, true},
        {"MatchScreenResolution", ValueType::Bool, true, false},
        {"ChangeResolution", ValueType::Bool, true, false},
        {"RDPConnectionBarInFullscreen", ValueType::Bool, true, true},
        {"MouseCursorUpdates", ValueType::Bool, true, true},
        {"MacAddresses", ValueType::StringList, true, Empty{}},
        {"Tags", ValueType::StringList, true, Empty{}},
        {"ConnectedUsersNonPersisted", ValueType::StringList, false, Empty{}},
        {"UseInteractiveAuth", ValueType::Bool, true, false},
        {"UseInteractiveAuthNonPersisted", ValueType::Bool, false, false},
        {"PreConnectAuthCodeNonPersisted", ValueType::String, false, Empty{}},
        {"MaxTargetBitrateBPS", ValueType::Int, true, 0},
        {"NumberOfVirtualMonitors", ValueType::Int, true, 0},
        {"UseVirtualMonitors", ValueType::Bool, true, false},
        {"UseStylusRemoting", ValueType::Bool, true, true},
        {"SupportsRtcV1", ValueType::Bool, true, true},
        {"SupportsRtcV2", ValueType::Bool, true, true},
        {"ColorQuality", ValueType::String, true, Empty{}},
        {"VideoEncoderID", ValueType::String, true, Empty{}},
    };
    return cases;
}

class ServerContactDefaultsTest : public ::testing::TestWithParam<DefaultCase> {
protected:
    // Declared before the record, so the folders exist when it is constructed and are still there
    // when it is destroyed.
    platform::testing::TempConfigFolders folders_;
    ServerContact contact_;
};

TEST_P(ServerContactDefaultsTest, KeyHasItsTypeFlagAndDefault) {
    const auto& c = GetParam();
    const auto* property = contact_.FindProperty(c.key);
    ASSERT_NE(property, nullptr);
    // Spelled exactly: these are file member names.
    EXPECT_EQ(contact_.Properties().find(c.key)->first, c.key);
    EXPECT_EQ(property->type, c.type);
    EXPECT_EQ(property->persist, c.persist);
    // The alternative held by the row picks the getter, so an int32_t row is read with GetInt. A
    // row holding Empty matches no branch and is checked below.
    if (const auto* flag = std::get_if<bool>(&c.value)) {
        EXPECT_EQ(contact_.GetBool(c.key), *flag);
    } else if (const auto* number = std::get_if<int32_t>(&c.value)) {
        EXPECT_EQ(contact_.GetInt(c.key), *number);
    } else if (const auto* real = std::get_if<double>(&c.value)) {
        EXPECT_EQ(contact_.GetDouble(c.key), *real);
    } else if (const auto* text = std::get_if<std::string>(&c.value)) {
        EXPECT_EQ(contact_.GetString(c.key), *text);
    }
    // UniqueId is left out because a new record already has a generated one. For the other Empty
    // rows all three stored forms must be empty, whichever type the key has.
    if (std::holds_alternative<Empty>(c.value) && std::string(c.key) != keys::kUniqueId) {
        EXPECT_TRUE(property->stringValue().empty());
        EXPECT_TRUE(property->secureStringValue().empty());
        EXPECT_TRUE(property->stringListValue().empty());
    }
}

// The key itself becomes the test's name, which works because the keys are distinct and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Keys, ServerContactDefaultsTest, ::testing::ValuesIn(ComputerDefaults()),
                         [](const auto& info) { return std::string(info.param.key); });

// The row tests fail when a key is missing or altered but cannot notice one too many. This
// comparison can, so a new key in the record needs a new row in the table.
TEST(ServerContactTest, HoldsNoKeyBeyondTheTable) {
    platform::testing::TempConfigFolders folders;
    const ServerContact contact;
    std::set<std::string> expected;
    for (const auto& c : ComputerDefaults()) expected.insert(c.key);
    std::set<std::string> actual;
    for (const auto& [key, value] : contact.Properties()) actual.emplace(key);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(contact.GetTypeCode(), record_type::kComputer);
    // 36 is the length of a UUID in text form: 32 hexadecimal digits and four hyphens. Only the
    // length can be checked, as the value is generated.
    EXPECT_EQ(contact.GetUniqueId().size(), 36u);
}

TEST(ServerContactTest, OnlyWindowsAndMacAreKnownSystems) {
    platform::testing::TempConfigFolders folders;
    ServerContact contact;
    // Pairs of stored and read value. 3 and -1 lie outside the known range and read as 0, so
    // callers of GetOSType need not handle stray codes from a file.
    const std::vector<std::pair<int32_t, int32_t>> cases = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (const auto& [stored, read] : cases) {
        contact.SetInt(keys::kOSTypeCode, stored);
        EXPECT_EQ(contact.GetOSType(), read) << stored;
    }
}

// Only the port and the audio code differ between protocols; what they have in common is checked
// in the test body.
struct CreateCase {
    const char* label;
    int32_t protocol;
    int32_t port;
    int32_t audio;
};
void PrintTo(const CreateCase& c, std::ostream* out) { *out << c.label; }

class CreateServerContactTest : public ::testing::TestWithParam<CreateCase> {
protected:
    platform::testing::TempConfigFolders folders_;
};

TEST_P(CreateServerContactTest, GivesTheProtocolsDefaults) {
    const auto& c = GetParam();
    const auto contact = CreateServerContact(c.protocol);
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->GetInt(keys::kProtocolTypeCode), c.protocol);
    EXPECT_EQ(contact->GetTcpPort(), c.port);
    EXPECT_EQ(contact->GetInt(keys::kAudioPlaybackCode), c.audio);
    EXPECT_EQ(contact->GetInt(keys::kColorDepthCode), color_depth::k16Bits);
    // This flag and the next are false in a bare ServerContact, so finding them true shows that
    // CreateServerContact set them.
    EXPECT_TRUE(contact->GetBool(keys::kMatchScreenResolution));
    EXPECT_TRUE(contact->GetBool(keys::kChangeResolution));
    EXPECT_EQ(contact->GetInt(keys::kConnectionTypeCode), connection_type::kNotChosen);
    // A new record starts at level 0 like a bare one, so UpgradeSettings would still act on it.
    EXPECT_EQ(contact->GetInt(keys::kSettingsUpgrade), 0);
}

// Only Corran comes with a port and an audio code of its own; RDP and VNC keep port 0.
INSTANTIATE_TEST_SUITE_P(Protocols, CreateServerContactTest,
                         ::testing::Values(CreateCase{"Rdp", protocol_type::kRdp, 0, audio_playback::kLocal},
                                           CreateCase{"Vnc", protocol_type::kVnc, 0, audio_playback::kLocal},
                                           CreateCase{"Corran", protocol_type::kCorran, 35384,
                                                      audio_playback::kLocalCorran}),
                         [](const auto& info) { return std::string(info.param.label); });

// The answer is null, not a record with general defaults, so callers must check it. 3 matters most
// here, being the protocol code of a bare record.
TEST(CreateServerContactRefusalTest, OtherProtocolsGiveNoRecord) {
    platform::testing::TempConfigFolders folders;
    for (const int32_t protocol : {3, 7, -1}) EXPECT_EQ(CreateServerContact(protocol), nullptr) << protocol;
}

// The rows are filled by position with plain integers, so a swapped pair compiles. The order is
// protocol and level, then start and audio before, start and audio after, and the level after.
struct UpgradeCase {
    const char* label;
    int32_t protocol;
    int32_t level;
    int32_t startBefore;
    int32_t audioBefore;
    int32_t startAfter;
    int32_t audioAfter;
    int32_t levelAfter;
};
void PrintTo(const UpgradeCase& c, std::ostream* out) { *out << c.label; }

class UpgradeSettingsTest : public ::testing::TestWithParam<UpgradeCase> {
protected:
    platform::testing::TempConfigFolders folders_;
    ServerContact contact_;
};

TEST_P(UpgradeSettingsTest, BringsTheRecordToLevelTwo) {
    const auto& c = GetParam();
    contact_.SetInt(keys::kProtocolTypeCode, c.protocol);
    contact_.SetInt(keys::kServerStartInWindowType, c.startBefore);
    contact_.SetInt(keys::kAudioPlaybackCode, c.audioBefore);
    contact_.SetInt(keys::kSettingsUpgrade, c.level);
    // Attached after the setup, so it records only the changes that UpgradeSettings makes.
    testing::ChangeRecorder changes(contact_);

    contact_.UpgradeSettings();
    EXPECT_EQ(contact_.GetInt(keys::kServerStartInWindowType), c.startAfter);
    EXPECT_EQ(contact_.GetInt(keys::kAudioPlaybackCode), c.audioAfter);
    EXPECT_EQ(contact_.GetInt(keys::kSettingsUpgrade), c.levelAfter);
    // Every change went through the setters.
    std::set<std::string> changed;
    // A set, so a key that changed more than once counts once and count() gives 0 or 1. A value
    // that the upgrade leaves alone must not be reported as changed.
    for (const auto& event : changes.events()) changed.insert(event.key);
    EXPECT_EQ(changed.count(keys::kServerStartInWindowType), c.startAfter != c.startBefore ? 1u : 0u);
    EXPECT_EQ(changed.count(keys::kAudioPlaybackCode), c.audioAfter != c.audioBefore ? 1u : 0u);

    // Once is enough.
    changes.Clear();
    contact_.UpgradeSettings();
    EXPECT_TRUE(changes.events().empty());
}

constexpr int32_t kCorran = protocol_type::kCorran;
constexpr int32_t kRdp = protocol_type::kRdp;

// There are two steps, and for Corran each changes one value. From level 0 the start code goes
// from 1 to 0 and the audio code from 2 to 3; from level 1 the start code stays 1 and only the
// audio code changes. A negative level counts as 0, and a level of 2 or more is left alone, so 9
// stays 9. RDP records just move up to level 2 with their values kept.
INSTANTIATE_TEST_SUITE_P(Levels, UpgradeSettingsTest,
                         ::testing::Values(UpgradeCase{"CorranFromZero", kCorran, 0, 1, 2, 0, 3, 2},
                                           UpgradeCase{"CorranNegative", kCorran, -5, 2, 0, 0, 3, 2},
                                           UpgradeCase{"CorranFromOne", kCorran, 1, 1, 2, 1, 3, 2},
                                           UpgradeCase{"CorranAtTwo", kCorran, 2, 1, 2, 1, 2, 2},
                                           UpgradeCase{"CorranBeyondTwo", kCorran, 9, 1, 2, 1, 2, 9},
                                           UpgradeCase{"RdpFromZero", kRdp, 0, 1, 1, 1, 1, 2},
                                           UpgradeCase{"RdpFromOne", kRdp, 1, 2, 0, 2, 0, 2}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vopa
