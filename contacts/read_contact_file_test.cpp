/*
 * Exercises reading computer files into records and writing them back, with the files in test data
 * or temporary folders and the secrets in two storage locations that the fixture opens. A typical
 * test puts secrets into storage, builds a JSON text, hands it to CreateContactFromJson or
 * ReadContactFile, and then compares getters, raw storage values and the output of ToJson. Storage
 * has to be filled before the record is created, because loading is what reads the secrets. Two
 * parameterized suites cover which JSON types a property accepts and which class a type code
 * picks.
 */
#include "contacts/read_contact_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/logging/log.h"
#include "base/strings/parse_json.h"
#include "base/testing/instance_capture.h"
#include "contacts/contact_keys.h"
#include "contacts/contact_secret_names.h"
#include "contacts/server_contact.h"
#include "contacts/ssh_contact.h"
#include "contacts/testing/change_recorder.h"
#include "contacts/tsg_contact.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/temp_config_folders.h"
#include "store/secure_storage.h"

namespace vopa {
namespace {

namespace keys = contact_keys;
using platform::testing::ReadWholeFile;
using testing::ChangeRecorder;
using ValueType = SerializableContact::ValueType;

constexpr char kLabId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Has to equal the UniqueId inside the studio.vopa sample, which the round-trip test compares with
// it.
constexpr char kStudioId[] = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

std::string Golden(const std::string& name) { return std::string(VOPA_CONTACTS_TESTDATA) + "/" + name; }

// A computer file with the given members after its type code.
std::string ComputerText(const std::string& members) {
    // An empty `members` must add no comma, or the text would not be valid JSON. Writing
    // "SettingsUpgrade" as 2, the level a loaded computer ends up with, keeps the upgrade from
    // interfering with the values under test.
    return "{ \"TypeCode\" : 1, \"SettingsUpgrade\" : 2" + (members.empty() ? "" : ", " + members) + " }";
}

std::string Secret(const std::string& uniqueId, const std::string& key) { return ContactSecretValueName(uniqueId, key); }

class ContactFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        current_.Open(kContactSecretsKeyPath);
        legacy_.Open(kLegacyContactSecretsKeyPath);
    }

    static std::string Stored(const SecureStorage& storage, const std::string& name) {
        // The fallback text lets a test tell a value that is absent from one stored as an empty
        // string.
        return storage.GetString(name, "<absent>");
    }

    // Members are constructed in this order and destroyed in reverse, so the temporary folders
    // exist before the storages are opened in SetUp and outlive them.
    platform::testing::TempConfigFolders folders_;
    SecureStorage current_;
    SecureStorage legacy_;
    testing::InstanceCapture capture_;
};

TEST_F(ContactFileTest, ANewComputerWritesTheFileTextOfItsValuesAndNoSecrets) {
    ServerContact contact;
    ASSERT_TRUE(contact.SetUniqueId(kLabId));
    contact.SetDisplayName("Lab PC");
    contact.SetInt(keys::kProtocolTypeCode, 0);
    contact.SetTcpPort(3389);
    // The user name, domain and password are secure properties. ToJson leaves such properties out,
    // so setting them must not leave a trace in the text compared below.
    ASSERT_TRUE(contact.SetFullUsername("CORP\\bob"));
    ASSERT_TRUE(contact.SetPassword("hunter2"));

    EXPECT_EQ(contact.ToJson(), ReadWholeFile(Golden("lab_pc.vopa")));
    EXPECT_EQ(contact.FileName(), "Computer - Lab PC - 0f8fad5b-d9cb-469f-a165-70867728950e.vopa");
}

// The comparison is of whole texts, so member order, spacing and number format count as well as
// values. Members without a property survive because ToJson starts from the object that loading
// left behind.
TEST_F(ContactFileTest, AFileIsWrittenBackExactlyAsItWasReadUnknownMembersIncluded) {
    const std::string text = ReadWholeFile(Golden("studio.vopa"));
    const auto contact = ReadContactFile(Golden("studio.vopa"));
    ASSERT_NE(contact, nullptr);
    EXPECT_NE(dynamic_cast<ServerContact*>(contact.get()), nullptr);
    EXPECT_EQ(contact->GetUniqueId(), kStudioId);
    EXPECT_EQ(contact->GetDisplayName(), "B\xC3\xBCro \"Studio\" \xE2\x9C\x93");
    EXPECT_EQ(contact->GetDouble(keys::kMaxFrameRate), 29.97);
    EXPECT_EQ(contact->GetStringList(keys::kTags), (std::vector<std::string>{"audio", "B\xC3\xBCro"}));

    EXPECT_EQ(contact->ToJson(), text);
}

// Every persisted property of a computer set away from its default.
void SetEveryPersistedProperty(SerializableContact& contact) {
    // The keys are copied first, so the loop below does not walk the property table while it
    // changes the values in it.
    std::vector<std::string> names;
    for (const auto& [key, value] : contact.Properties()) names.emplace_back(key);
    int n = 0;
    for (const std::string& key : names) {
        // Numbers follow the position in the table, so two properties mixed up on the way would
        // show: the fifth one gets 1005 if it is an int and 5.5 if it is a double.
        ++n;
        // A type code of 1000 or more would yield no record on reading, and the settings level is
        // set separately after the loop.
        if (key == keys::kTypeCode || key == keys::kSettingsUpgrade) continue;
        switch (contact.FindProperty(key)->type) {
            case ValueType::Bool: contact.SetBool(key, !contact.GetBool(key)); break;
            case ValueType::Int: contact.SetInt(key, 1000 + n); break;
            case ValueType::Double: contact.SetDouble(key, 0.5 + n); break;
            case ValueType::String: contact.SetString(key, "v\xC3\xA9-" + key); break;
            case ValueType::StringList: contact.SetStringList(key, {"a", key}); break;
            case ValueType::SecureString: contact.SetSecureString(key, "s-" + key, true); break;
        }
    }
    // At the current level there is nothing to upgrade on reading, so the upgrade cannot alter the
    // values that the test compares.
    contact.SetInt(keys::kSettingsUpgrade, ServerContact::kSettingsLevel);
}

TEST_F(ContactFileTest, ReadingTheWrittenTextGivesEveryPersistedPlainValueBack) {
    ServerContact original;
    SetEveryPersistedProperty(original);
    const auto copy = CreateContactFromJson(original.ToJson());
    ASSERT_NE(copy, nullptr);

    for (const auto& [key, want] : original.Properties()) {
        SCOPED_TRACE(key);
        const SerializableContact::Value* got = copy->FindProperty(key);
        ASSERT_NE(got, nullptr);
        // Neither kind of value travels in the text, so the copy cannot be expected to get it from
        // there. The check that the property exists still applies to both.
        if (!want.persist || want.type == ValueType::SecureString) continue;
        EXPECT_EQ(got->boolValue(), want.boolValue());
        EXPECT_EQ(got->intValue(), want.intValue());
        EXPECT_EQ(got->doubleValue(), want.doubleValue());
        EXPECT_EQ(got->stringValue(), want.stringValue());
        EXPECT_EQ(got->stringListValue(), want.stringListValue());
    }
    EXPECT_EQ(copy->ToJson(), original.ToJson());
}

TEST_F(ContactFileTest, SecretsComeFromSecureStorageNeverFromTheFile) {
    ASSERT_TRUE(current_.Write(Secret(kLabId, keys::kPassword), "stored"));
    const auto contact = CreateContactFromJson(ComputerText(
        "\"UniqueId\" : \"" + std::string(kLabId) + "\", \"Password\" : \"clear\", \"Username\" : \"eve\""));
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->GetPassword(), "stored");
    // Nothing is stored for the user name, and the "eve" in the file must not serve as a fallback.
    EXPECT_EQ(contact->GetUsername(), "");

    // A clear-text secret an older file held is not written again.
    const auto rewritten = ParseJson(contact->ToJson());
    ASSERT_TRUE(rewritten.has_value());
    EXPECT_FALSE(rewritten->isMember("Password"));
    EXPECT_FALSE(rewritten->isMember("Username"));
}

TEST_F(ContactFileTest, ALegacySecretMovesToTheCurrentLocationOnce) {
    const std::string name = Secret(kLabId, keys::kPassword);
    ASSERT_TRUE(legacy_.Write(name, "old"));
    const std::string text = ComputerText("\"UniqueId\" : \"" + std::string(kLabId) + "\"");

    const auto first = CreateContactFromJson(text);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPassword(), "old");
    EXPECT_EQ(Stored(current_, name), "old");
    // Had the legacy value stayed, the second load would prefer it to the "changed" written below,
    // because a legacy text wins over a current one.
    EXPECT_EQ(Stored(legacy_, name), "<absent>");

    // Later loads read the current location only.
    ASSERT_TRUE(current_.Write(name, "changed"));
    EXPECT_EQ(CreateContactFromJson(text)->GetPassword(), "changed");
}

TEST_F(ContactFileTest, EverySecretIsReadFromWhereverItIsStored) {
    // The three secrets cover the three situations: the user name is only in the legacy location,
    // the password only in the current one, and the domain in both. For the domain the legacy
    // "CORP" wins, replaces "OLD" in the current location and disappears from the legacy one.
    ASSERT_TRUE(legacy_.Write(Secret(kLabId, keys::kUsername), "bob"));
    ASSERT_TRUE(current_.Write(Secret(kLabId, keys::kPassword), "hunter2"));
    ASSERT_TRUE(current_.Write(Secret(kLabId, keys::kDomain), "OLD"));
    ASSERT_TRUE(legacy_.Write(Secret(kLabId, keys::kDomain), "CORP"));
    const auto contact = CreateContactFromJson(ComputerText("\"UniqueId\" : \"" + std::string(kLabId) + "\""));
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->GetUsername(), "bob");
    EXPECT_EQ(contact->GetPassword(), "hunter2");
    EXPECT_EQ(contact->GetDomain(), "CORP");
    EXPECT_EQ(Stored(legacy_, Secret(kLabId, keys::kUsername)), "<absent>");
    EXPECT_EQ(Stored(legacy_, Secret(kLabId, keys::kDomain)), "<absent>");
    EXPECT_EQ(Stored(current_, Secret(kLabId, keys::kDomain)), "CORP");
}

TEST_F(ContactFileTest, AFileWithoutUniqueIdGivesAFreshOne) {
    const auto first = CreateContactFromJson(ComputerText(""));
    // A number is not accepted for a string property, so this record keeps the id that its
    // constructor generated, just like the one without the member.
    const auto second = CreateContactFromJson(ComputerText("\"UniqueId\" : 7"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A UUID as text has 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(first->GetUniqueId().size(), 36u);
    EXPECT_EQ(second->GetUniqueId().size(), 36u);
    EXPECT_NE(first->GetUniqueId(), second->GetUniqueId());
}

TEST_F(ContactFileTest, ARecordWithoutUniqueIdReadsNoSecrets) {
    ASSERT_TRUE(current_.Write("Vopa Desktop..Password", "y"));
    // An empty string is still a JSON string, so unlike a number it replaces the generated id. The
    // record is then left without an id to look secrets up by.
    const auto contact = CreateContactFromJson(ComputerText("\"UniqueId\" : \"\""));
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->GetUniqueId(), "");
    EXPECT_EQ(contact->GetPassword(), "");
}

TEST_F(ContactFileTest, AForeignFileWithATakenUniqueIdGetsANewOneAndNoSecrets) {
    ASSERT_TRUE(current_.Write(Secret(kLabId, keys::kPassword), "saved computer's"));
    ASSERT_TRUE(current_.Write(Secret(kLabId, keys::kUsername), "admin"));
    const std::string text =
        ComputerText("\"UniqueId\" : \"" + std::string(kLabId) + "\", \"TcpHostName\" : \"evil.example\"");
    std::vector<std::string> asked;
    const UniqueIdTaken taken = [&asked](const std::string& id) {
        asked.push_back(id);
        return id == kLabId;
    };

    const auto contact = CreateContactFromJson(text, taken);
    ASSERT_NE(contact, nullptr);
    // The question is asked once, about the id in the file, and not again about the id that
    // replaces it.
    EXPECT_EQ(asked, std::vector<std::string>{kLabId});
    EXPECT_NE(contact->GetUniqueId(), kLabId);
    EXPECT_EQ(contact->GetUniqueId().size(), 36u);
    // Secrets are looked up under the new id, for which nothing is stored. Other members, such as
    // the host name below, are still taken from the file.
    EXPECT_EQ(contact->GetPassword(), "");
    EXPECT_EQ(contact->GetUsername(), "");
    EXPECT_EQ(contact->GetTcpHostName(), "evil.example");
    // The replacement must reach the saved text too, or the next reading would meet the taken id
    // again.
    EXPECT_EQ(ParseJson(contact->ToJson())->get("UniqueId", "").asString(), contact->GetUniqueId());
    EXPECT_EQ(Stored(current_, Secret(kLabId, keys::kPassword)), "saved computer's");

    // A UniqueId nobody has is kept, and so are its secrets.
    const auto own = CreateContactFromJson(text, [](const std::string&) { return false; });
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetUniqueId(), kLabId);
    EXPECT_EQ(own->GetPassword(), "saved computer's");
}

TEST_F(ContactFileTest, DeletingSecretsEmptiesStorageAndMemoryWithSignals) {
    ServerContact contact;
    const std::string id = contact.GetUniqueId();
    ASSERT_TRUE(contact.SetFullUsername("CORP\\bob"));
    ASSERT_TRUE(contact.SetPassword("pw"));
    // SetPassword writes to the current location only, so a legacy value has to be planted by
    // hand.
    ASSERT_TRUE(legacy_.Write(Secret(id, keys::kPassword), "legacy"));
    ChangeRecorder changes(contact);

    contact.DeleteSecureValues();

    for (const char* key : {keys::kUsername, keys::kPassword, keys::kDomain}) {
        EXPECT_EQ(Stored(current_, Secret(id, key)), "<absent>") << key;
        EXPECT_EQ(contact.GetSecureString(key), "") << key;
    }
    // The events come in the order of the property table, which is sorted by key, and not in the
    // order in which the secrets were set.
    std::vector<ChangeRecorder::Event> expected;
    for (const char* key : {keys::kDomain, keys::kPassword, keys::kUsername}) {
        for (auto& event : ChangeRecorder::Pair(id, key)) expected.push_back(event);
    }
    EXPECT_EQ(changes.events(), expected);
    // Deleting goes through SetSecureString, which touches the current location only.
    EXPECT_EQ(Stored(legacy_, Secret(id, keys::kPassword)), "legacy");
}

// One member of a file, as written and as the next save writes it.
struct MemberCase {
    // Also becomes part of the test's name, so it must be unique in the table and consist of
    // characters that GoogleTest allows in names.
    const char* label;
    std::string member;
    std::string written;
    std::string rewritten;
};
// GoogleTest finds this function by argument type and prints the label in place of the raw bytes
// of the struct.
void PrintTo(const MemberCase& c, std::ostream* out) { *out << c.label; }

class ContactFileMemberTest : public ContactFileTest, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(ContactFileMemberTest, ReadsOnlyTheMatchingJsonTypeAndWritesTheRecordsValue) {
    const auto& param = GetParam();
    const auto contact = CreateContactFromJson(ComputerText("\"" + param.member + "\" : " + param.written));
    ASSERT_NE(contact, nullptr);
    const auto rewritten = ParseJson(contact->ToJson());
    const auto expected = ParseJson(param.rewritten);
    ASSERT_TRUE(rewritten.has_value());
    ASSERT_TRUE(expected.has_value());
    // A Json::Value gives null for a member it does not have, so an expected "null" means that the
    // member is gone. Equality covers the JSON type too: an integer 30 would not match the
    // expected 30.0.
    EXPECT_EQ((*rewritten)[param.member], *expected);
}

// Where the JSON type does not fit, the property's default is what gets written: 0 for the port,
// 0.0 for the frame rate, "primary" for the display. An exponent makes 3e1 a real, whereas a plain
// 30 is an integer and is refused. 4294967296 is one more than 32 bits can hold, and must not wrap
// to some other port. Lists drop elements that are not strings instead of failing as a whole.
// "IsOnline" has a property that is not persisted, so its member passes through untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContactFileMemberTest,
    ::testing::Values(
        MemberCase{"RealForReal", "MaxFrameRate", "29.97", "29.97"},
        MemberCase{"ExponentIsAReal", "MaxFrameRate", "3e1", "30.0"},
        MemberCase{"IntegerIsNoReal", "MaxFrameRate", "30", "0.0"},
        MemberCase{"IntegerForInt", "TcpPort", "-1", "-1"},
        MemberCase{"RealIsNoInt", "TcpPort", "3389.0", "0"},
        MemberCase{"StringIsNoInt", "TcpPort", "\"3389\"", "0"},
        MemberCase{"IntBeyond32Bits", "TcpPort", "4294967296", "0"},
        MemberCase{"LargestInt", "ResolutionWidth", "2147483647", "2147483647"},
        MemberCase{"NumberIsNoBool", "WindowPerMonitor", "1", "false"},
        MemberCase{"BoolForBool", "WindowPerMonitor", "true", "true"},
        MemberCase{"NumberIsNoString", "SelectedDisplayId", "5", "\"primary\""},
        MemberCase{"NullIsNoString", "SelectedDisplayId", "null", "\"primary\""},
        MemberCase{"ListKeepsItsStrings", "Tags", "[ \"a\", 1, null, \"b\" ]", "[ \"a\", \"b\" ]"},
        MemberCase{"StringIsNoList", "MacAddresses", "\"00:1a:2b:3c:4d:5e\"", "[]"},
        MemberCase{"NullListIsEmpty", "Tags", "null", "[]"},
        MemberCase{"NotPersistedStays", "IsOnline", "true", "true"},
        MemberCase{"UnknownStays", "Comment", "{ \"a\" : [ 1 ] }", "{ \"a\" : [ 1 ] }"},
        MemberCase{"OtherCaseIsAnotherMember", "tcpport", "99", "99"},
        MemberCase{"ClearTextSecretGoes", "Domain", "\"CORP\"", "null"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ContactFileTest, ARecordKeepsOnlyTheMembersNoPropertyHolds) {
    const auto contact = CreateContactFromJson(
        ComputerText("\"TcpPort\" : 99, \"tcpport\" : 98, \"IsOnline\" : true, \"Domain\" : \"CORP\", \"Comment\" : 1"));
    ASSERT_NE(contact, nullptr);
    // Loading removes the members of persisted and of secure properties, so "TcpPort", "Domain",
    // "TypeCode" and "SettingsUpgrade" are gone. The names come back sorted by byte value, with
    // capitals ahead of small letters.
    EXPECT_EQ(contact->StoredObject().getMemberNames(), (std::vector<std::string>{"Comment", "IsOnline", "tcpport"}));
    EXPECT_EQ(contact->GetTcpPort(), 99);
}

TEST_F(ContactFileTest, AMemberOfAnotherCaseDoesNotSetTheProperty) {
    const auto contact = CreateContactFromJson(ComputerText("\"tcpport\" : 99"));
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->GetTcpPort(), 0);
}

// Texts that are no record, and the kinds a type code picks.
struct KindCase {
    const char* label;
    std::string text;
    std::optional<int32_t> typeCode;  // none: no record
    // Not looked at when there is no type code.
    int32_t port;
};
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.label; }

class ContactFileKindTest : public ContactFileTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ContactFileKindTest, PicksTheRecordClassByTypeCode) {
    const auto& param = GetParam();
    const auto contact = CreateContactFromJson(param.text);
    if (!param.typeCode) {
        EXPECT_EQ(contact, nullptr);
        return;
    }
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->GetTypeCode(), *param.typeCode);
    EXPECT_EQ(contact->GetTcpPort(), param.port);
    // The cast checks the class itself, which a correct type code alone would not prove. A further
    // code in the table needs its own case here, or its class goes unchecked.
    switch (*param.typeCode) {
        case 1: EXPECT_NE(dynamic_cast<ServerContact*>(contact.get()), nullptr); break;
        case 2: EXPECT_NE(dynamic_cast<SSHContact*>(contact.get()), nullptr); break;
        case 3: EXPECT_NE(dynamic_cast<TSGContact*>(contact.get()), nullptr); break;
    }
}

// 4294967297 is 2^32 + 1 and would turn into 1, a computer, if it were cut to 32 bits, so it must
// give no record. Unlike an int property, the type code may be written as 1.0. The ports 22 and
// 443 are defaults of their classes, which a "TcpPort" in the file overrides, as 2222 does.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContactFileKindTest,
    ::testing::Values(KindCase{"Computer", "{\"TypeCode\":1}", 1, 0},
                      KindCase{"RealWithoutFraction", "{\"TypeCode\":1.0}", 1, 0},
                      KindCase{"SshHost", "{\"TypeCode\":2}", 2, 22},
                      KindCase{"SshHostWithPort", "{\"TypeCode\":2, \"TcpPort\":2222}", 2, 2222},
                      KindCase{"Gateway", "{\"TypeCode\":3}", 3, 443},
                      KindCase{"CommentsAreSkipped", "// saved\n{ /* kind */ \"TypeCode\" : 1 }", 1, 0},
                      KindCase{"KindFour", "{\"TypeCode\":4}", std::nullopt, 0},
                      KindCase{"KindAsText", "{\"TypeCode\":\"1\"}", std::nullopt, 0},
                      KindCase{"NoKind", "{\"DisplayName\":\"x\"}", std::nullopt, 0},
                      KindCase{"NullKind", "{\"TypeCode\":null}", std::nullopt, 0},
                      KindCase{"KindBeyond32Bits", "{\"TypeCode\":4294967297}", std::nullopt, 0},
                      KindCase{"Array", "[ { \"TypeCode\" : 1 } ]", std::nullopt, 0},
                      KindCase{"Number", "1", std::nullopt, 0},
                      KindCase{"NotJson", "{ \"TypeCode\" : 1", std::nullopt, 0},
                      KindCase{"Empty", "", std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ContactFileTest, AComputerIsBroughtUpToDateInMemoryOnly) {
    platform::testing::ScopedTempDir dir;
    // Without a "SettingsUpgrade" member the record starts below the current level. The upgrade
    // then sets the level to 2 and turns the window type from 1 into 0.
    const std::string text = "{ \"TypeCode\" : 1, \"ProtocolTypeCode\" : 2, \"ServerStartInWindowType\" : 1 }";
    const std::string path = dir.WriteFile("old.vopa", text);
    const auto contact = ReadContactFile(path);
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->GetInt(keys::kSettingsUpgrade), 2);
    EXPECT_EQ(contact->GetInt(keys::kServerStartInWindowType), 0);
    EXPECT_EQ(ReadWholeFile(path), text);
}

TEST_F(ContactFileTest, OnlySmallRegularFilesAreRead) {
    platform::testing::ScopedTempDir dir;
    const std::string record = "{ \"TypeCode\" : 1 }";
    EXPECT_NE(ReadContactFile(dir.WriteFile("a.vopa", record)), nullptr);
    // Padded with spaces to exactly the limit, which is still accepted; white space after the
    // object does not matter to the parser.
    EXPECT_NE(ReadContactFile(dir.WriteFile("b.vopa", record + std::string(kMaxContactFileBytes - record.size(), ' '))),
              nullptr);
    // Longer than the limit by the 18 bytes of the record itself.
    EXPECT_EQ(ReadContactFile(dir.WriteFile("c.vopa", record + std::string(kMaxContactFileBytes, ' '))), nullptr);
    EXPECT_EQ(ReadContactFile(dir.Child("missing.vopa")), nullptr);
    EXPECT_EQ(ReadContactFile(dir.path()), nullptr);
    // A device that never reaches an end, so it has to be refused by its kind and not after
    // reading it.
    EXPECT_EQ(ReadContactFile("/dev/zero"), nullptr);
}

}  // namespace
}  // namespace vopa
