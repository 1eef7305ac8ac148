/*
 * Exercises a contact record through its public interface: property typing and change signals,
 * display names, text conversion, and the write-through of secrets. The fixture gives each test a
 * record, a recorder attached to its signals, a log capture and temporary configuration folders.
 * Secrets are checked through a second storage opened on the same registry key, so a value held
 * only in the record's memory cannot pass for a stored one. Failure cases put a directory or a
 * file where the storage expects the other, and tables of cases drive the tolerance and text
 * parsing rules.
 */
#include "contacts/serializable_contact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/logging/log.h"
#include "base/testing/instance_capture.h"
#include "contacts/contact_keys.h"
#include "contacts/testing/change_recorder.h"
#include "platform/testing/temp_config_folders.h"
#include "store/secure_storage.h"

namespace vopa {
namespace {

namespace keys = contact_keys;
using testing::ChangeRecorder;
using ValueType = SerializableContact::ValueType;
using Result = SerializableContact::SetFromStringResult;

// Members are built in declaration order and destroyed in reverse. The recorder binds to the
// record, so it has to come after it, and the folders come first so that they exist before the
// record obtains its storages and outlast it. SetUp opens the reader; a derived fixture that
// overrides SetUp must call this one, or StoredSecret reads from a storage that was never opened.
class SerializableContactTest : public ::testing::Test {
protected:
    void SetUp() override { reader_.Open(SerializableContact::kSecureStorageKey); }

    // The value stored for a secret, read through a storage of its own.
    std::string StoredSecret(const std::string& key) const {
        // The fallback text tells a removed value apart from one stored as empty. The name comes
        // from the live record, so this needs contact_ to be set and the key to be one of its
        // secrets.
        return reader_.GetString(contact_->SecureValueName(key), "<absent>");
    }

    // The password a record of that id reads from its file's object.
    static std::string ReadBackPassword(const std::string& id) {
        // The object carries the id but no password, so whatever GetPassword returns was fetched
        // from secure storage by the load. A new record is made on each call, which lets the
        // snapshot tests see which storages a record made at that moment gets.
        SerializableContact copy(id);
        Json::Value object(Json::objectValue);
        object[keys::kUniqueId] = id;
        copy.LoadFromJson(object);
        return copy.GetPassword();
    }

    // Every later registry update fails: the hive's lock file cannot be opened.
    void BreakRegistryWrites() const {
        // A directory cannot be opened as a lock file, which makes updates fail while reads still
        // work; the failure tests rely on both. The remove has to come first, because
        // create_directories cannot replace an existing regular file.
        const auto lock = folders_.userFolder() / "hkcu.hive.lock";
        std::filesystem::remove(lock);
        std::filesystem::create_directories(lock);
    }

    platform::testing::TempConfigFolders folders_;
    std::unique_ptr<SerializableContact> contact_ = std::make_unique<SerializableContact>();
    ChangeRecorder changes_{*contact_};
    SecureStorage reader_;
    testing::InstanceCapture capture_;
};

struct BaseProperty {
    const char* key;
    ValueType type;
    bool persist;
};

// The expected rows are in the table's own key order, so both sequences are walked in step. A new
// base property therefore has to be inserted at its sorted place here, with its type and persist
// flag.
TEST_F(SerializableContactTest, ANewRecordHasExactlyTheBasePropertiesWithEmptyDefaults) {
    const std::vector<BaseProperty> expected = {
        {"ConnectDisplayName", ValueType::String, true}, {"DisplayName", ValueType::String, true},
        {"Domain", ValueType::SecureString, true},       {"OldDisplayName", ValueType::String, false},
        {"Password", ValueType::SecureString, true},     {"PasswordNonPersisted", ValueType::String, false},
        {"PathNonPersisted", ValueType::String, false},  {"SettingsUpgrade", ValueType::Int, true},
        {"TcpHostName", ValueType::String, true},        {"TcpPort", ValueType::Int, true},
        {"TypeCode", ValueType::Int, true},              {"UniqueId", ValueType::String, true},
        {"Username", ValueType::SecureString, true},
    };
    // Stops the test on a size mismatch, since the loop advances the iterator once per expected
    // row and would otherwise run past the end.
    ASSERT_EQ(contact_->Properties().size(), expected.size());
    auto property = contact_->Properties().begin();
    for (const auto& want : expected) {
        SCOPED_TRACE(want.key);
        EXPECT_EQ(property->first, want.key);
        EXPECT_EQ(property->second.type, want.type);
        EXPECT_EQ(property->second.persist, want.persist);
        // UniqueId is the one property with a generated value. For the others all three reads hold
        // whatever the type, because reading a value as another type gives that type's default.
        if (property->first != keys::kUniqueId) {
            EXPECT_EQ(property->second.intValue(), 0);
            EXPECT_EQ(property->second.stringValue(), "");
            EXPECT_EQ(property->second.secureStringValue(), "");
        }
        ++property;
    }
    EXPECT_EQ(contact_->GetTypeCode(), 0);
    EXPECT_TRUE(contact_->StoredObject().isNull());
    EXPECT_TRUE(changes_.events().empty());
}

TEST_F(SerializableContactTest, EveryRecordGetsItsOwnLowerCaseUuid) {
    const std::string id = contact_->GetUniqueId();
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t i = 0; i < id.size(); ++i) {
        // The dashes follow the 8-4-4-4-12 grouping of a UUID: 32 digits and 4 dashes make the 36
        // characters asserted above.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(id[i], '-');
        } else {
            EXPECT_NE(std::string("0123456789abcdef").find(id[i]), std::string::npos) << id;
        }
    }
    EXPECT_NE(SerializableContact().GetUniqueId(), id);
}

// Both adds hit the existing TcpPort under another spelling and must leave it whole: it stays an
// Int, keeps 0 rather than 5, and stays persisted although the first add passed false.
TEST_F(SerializableContactTest, KeysIgnoreLetterCaseAndKeepTheirFirstSpelling) {
    contact_->AddInt("tcpport", 5, false);
    contact_->AddString("TCPPORT", "text", false, false);
    const auto* port = contact_->FindProperty("tCpPoRt");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->type, ValueType::Int);
    EXPECT_EQ(port->intValue(), 0);
    EXPECT_TRUE(port->persist);
    EXPECT_EQ(contact_->Properties().count("TCPPORT"), 1u);
    EXPECT_EQ(contact_->Properties().find("tcpport")->first, "TcpPort");

    EXPECT_EQ(contact_->GetInt("TCPPORT"), 0);
    EXPECT_TRUE(contact_->HasKey("uniqueid"));
    EXPECT_TRUE(contact_->IsType("PASSWORD", ValueType::SecureString));
    EXPECT_FALSE(contact_->IsType("password", ValueType::String));

    // The signals carry the key as the caller spelled it.
    EXPECT_TRUE(contact_->SetInt("tcpPORT", 3389));
    EXPECT_EQ(contact_->GetTcpPort(), 3389);
    EXPECT_EQ(changes_.events(), ChangeRecorder::Pair(contact_->GetUniqueId(), "tcpPORT"));
}

// The listener reads the port during each signal. Seeing 0 and then 3389 proves that the store
// happens between the two signals, which the recorded events alone would not show.
TEST_F(SerializableContactTest, AnEffectiveChangeRaisesOnePairAroundTheStore) {
    std::vector<int32_t> seen;
    const auto notePort = [&](const std::string&, const std::string&) { seen.push_back(contact_->GetTcpPort()); };
    contact_->WillChange.connect(notePort);
    contact_->DidChange.connect(notePort);

    EXPECT_TRUE(contact_->SetTcpPort(3389));
    EXPECT_EQ(changes_.events(), ChangeRecorder::Pair(contact_->GetUniqueId(), "TcpPort"));
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 3389}));

    changes_.Clear();
    EXPECT_FALSE(contact_->SetTcpPort(3389));
    EXPECT_TRUE(changes_.events().empty());
}

// A listener may grow the property table in the middle of a change. The setter must not rely on a
// reference to the property obtained before WillChange, or 5900 could be written to where the
// property used to be.
TEST_F(SerializableContactTest, AChangeLandsWhenAListenerAddsPropertiesMeanwhile) {
    // Enough new keys to move every property of the record.
    contact_->WillChange.connect([&](const std::string&, const std::string& key) {
        // Adders raise no signal, so adding properties here does not call this listener again.
        if (key != "TcpPort") return;
        for (int i = 0; i < 200; ++i) contact_->AddInt("Added" + std::to_string(i), i, false);
    });
    EXPECT_TRUE(contact_->SetTcpPort(5900));
    EXPECT_EQ(contact_->GetTcpPort(), 5900);
    EXPECT_EQ(contact_->GetInt("added199"), 199);
    EXPECT_EQ(changes_.events(), ChangeRecorder::Pair(contact_->GetUniqueId(), "TcpPort"));
}

// The port is 0 and the display name is empty from the start, so setting those same values counts
// as no change. The calls with a wrong type must fail without converting: "3389" does not become a
// port, and the port still reads 0 at the end.
TEST_F(SerializableContactTest, SettersRefuseAbsentKeysOtherTypesAndEqualValuesSilently) {
    EXPECT_FALSE(contact_->SetInt("NoSuchKey", 1));
    EXPECT_FALSE(contact_->HasKey("NoSuchKey"));
    EXPECT_FALSE(contact_->SetInt(keys::kTcpPort, 0));
    EXPECT_FALSE(contact_->SetString(keys::kTcpPort, "3389"));
    EXPECT_FALSE(contact_->SetBool(keys::kTcpPort, true));
    EXPECT_FALSE(contact_->SetDouble(keys::kTcpPort, 1.0));
    EXPECT_FALSE(contact_->SetStringList(keys::kTcpPort, {"a"}));
    EXPECT_FALSE(contact_->SetString(keys::kDisplayName, ""));
    EXPECT_FALSE(contact_->SetString(keys::kPassword, "secret"));  // a secret has its own setter
    EXPECT_TRUE(changes_.events().empty());
    EXPECT_EQ(contact_->GetTcpPort(), 0);
    EXPECT_EQ(contact_->GetString(keys::kTcpPort), "");
}

// DisplayName stands for a key of another type for the five getters in the loop. It is itself a
// String, so GetString needs a different key, the integer TcpPort.
TEST_F(SerializableContactTest, GettersGiveTheirDefaultsForAbsentKeysAndOtherTypes) {
    for (const char* key : {"NoSuchKey", keys::kDisplayName}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(contact_->GetInt(key), std::numeric_limits<int32_t>::min());
        EXPECT_EQ(contact_->GetDouble(key), -2147483648.0);
        EXPECT_FALSE(contact_->GetBool(key));
        EXPECT_TRUE(contact_->GetStringList(key).empty());
        EXPECT_EQ(contact_->GetSecureString(key), "");
    }
    EXPECT_EQ(contact_->GetString(keys::kTcpPort), "");
}

// Listeners that index records by id depend on this pair: WillChange still names the old id and
// DidChange already names the new one.
TEST_F(SerializableContactTest, AChangedUniqueIdSignalsTheOldIdBeforeAndTheNewAfter) {
    const std::string old = contact_->GetUniqueId();
    EXPECT_TRUE(contact_->SetUniqueId("0f8fad5b-d9cb-469f-a165-70867728950e"));
    const std::vector<ChangeRecorder::Event> expected = {
        {ChangeRecorder::Event::Kind::Will, old, "UniqueId"},
        {ChangeRecorder::Event::Kind::Did, "0f8fad5b-d9cb-469f-a165-70867728950e", "UniqueId"},
    };
    EXPECT_EQ(changes_.events(), expected);
}

// Reordering and appending an empty element both count as changes. Two effective sets with two
// signals each give the 4 events; the equal list at the start adds none.
TEST_F(SerializableContactTest, ListsAreEqualOnlyElementByElementInOrder) {
    contact_->AddStringList("Tags", {"a", "b"}, true);
    EXPECT_FALSE(contact_->SetStringList("Tags", {"a", "b"}));
    EXPECT_TRUE(contact_->SetStringList("Tags", {"b", "a"}));
    EXPECT_TRUE(contact_->SetStringList("Tags", {"b", "a", ""}));
    EXPECT_EQ(contact_->GetStringList("tags"), (std::vector<std::string>{"b", "a", ""}));
    EXPECT_EQ(changes_.events().size(), 4u);
}

struct DoubleCase {
    const char* label;
    double from;
    double to;
    bool changed;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DoubleCase. Failures then show the label instead of the raw bytes of the struct.
void PrintTo(const DoubleCase& c, std::ostream* out) { *out << c.label; }

class SetDoubleTest : public SerializableContactTest, public ::testing::WithParamInterface<DoubleCase> {};

TEST_P(SetDoubleTest, ChangesOnlyBeyondTheTolerance) {
    const auto& c = GetParam();
    contact_->AddDouble("Rate", c.from, true);
    EXPECT_EQ(contact_->SetDouble("Rate", c.to), c.changed);
    // An unchanged case must keep the starting value, not a rounded or partly updated one. For NaN
    // this compares with 0.0, which matters because a NaN never equals itself.
    EXPECT_EQ(contact_->GetDouble("rate"), c.changed ? c.to : c.from);
    EXPECT_EQ(changes_.events().size(), c.changed ? 2u : 0u);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The special values need care because NaN compares false with everything and infinity minus
// infinity is NaN. A difference test must therefore be written so that NaN and an equal infinity
// come out as no change, while 0 to infinity counts as one.
INSTANTIATE_TEST_SUITE_P(Values, SetDoubleTest,
                         ::testing::Values(DoubleCase{"WellInside", 0.0, 0.00005, false},
                                           DoubleCase{"JustInside", 30.0, 30.0001, false},
                                           DoubleCase{"Beyond", 0.0, 0.0002, true},
                                           DoubleCase{"BeyondDownwards", 0.0, -0.0002, true},
                                           DoubleCase{"NaN", 0.0, kNaN, false},
                                           DoubleCase{"Infinity", 0.0, kInfinity, true},
                                           DoubleCase{"SameInfinity", kInfinity, kInfinity, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The old name trails the display name by one step: it is empty after the first name, then "Lab
// PC", then "Lab PC 2" once the user picks "Mine". From there the two names differ, so "Lab PC 3"
// reaches only the connect name.
TEST_F(SerializableContactTest, ConnectNameIsFollowedUntilTheUserRenames) {
    EXPECT_TRUE(contact_->SetConnectDisplayName("Lab PC"));
    EXPECT_EQ(contact_->GetDisplayName(), "Lab PC");
    EXPECT_EQ(contact_->GetString(keys::kOldDisplayName), "");

    EXPECT_TRUE(contact_->SetConnectDisplayName("Lab PC 2"));
    EXPECT_EQ(contact_->GetDisplayName(), "Lab PC 2");
    EXPECT_EQ(contact_->GetString(keys::kOldDisplayName), "Lab PC");

    EXPECT_TRUE(contact_->SetDisplayName("Mine"));
    EXPECT_EQ(contact_->GetString(keys::kOldDisplayName), "Lab PC 2");
    EXPECT_TRUE(contact_->SetConnectDisplayName("Lab PC 3"));
    EXPECT_EQ(contact_->GetDisplayName(), "Mine");
    EXPECT_EQ(contact_->GetConnectDisplayName(), "Lab PC 3");
}

TEST_F(SerializableContactTest, TypeCodesOutsideTheKindsReadAsZero) {
    for (const int32_t code : {1, 2, 3, 4}) {
        contact_->SetTypeCode(code);
        EXPECT_EQ(contact_->GetTypeCode(), code);
    }
    // The record still holds 4 from the loop above, so a setter that refused 5 would read back as
    // 4. Getting 0 shows that the code was taken and that the getter maps it.
    for (const int32_t code : {5, -1, 100}) {
        contact_->SetTypeCode(code);
        EXPECT_EQ(contact_->GetTypeCode(), 0) << code;
    }
}

// The largest port would come back as -1 if it passed through a signed 16-bit type on its way to
// int32_t.
TEST_F(SerializableContactTest, PortsAreWidenedWithoutSign) {
    EXPECT_TRUE(contact_->SetTcpPort(65535));
    EXPECT_EQ(contact_->GetTcpPort(), 65535);
}

TEST_F(SerializableContactTest, TheRunOnlyPasswordWinsWhileItIsSet) {
    ASSERT_TRUE(contact_->SetPassword("stored"));
    EXPECT_EQ(contact_->GetEffectivePassword(), "stored");
    contact_->SetPasswordNonPersisted("for now");
    EXPECT_EQ(contact_->GetEffectivePassword(), "for now");
    contact_->SetPasswordNonPersisted("");
    EXPECT_EQ(contact_->GetEffectivePassword(), "stored");
}

TEST_F(SerializableContactTest, AnEmptyOrDotDomainIsNoDomain) {
    const std::vector<std::pair<std::string, bool>> cases = {{"", true}, {".", true}, {"..", false}, {"CORP", false}};
    for (const auto& [domain, none] : cases) {
        ASSERT_TRUE(contact_->SetDomain(domain));
        EXPECT_EQ(contact_->HasNoDomain(), none) << domain;
    }
}

// The icon is not a base property, so it has to be added before SetString can find it. In the C++
// literal each pair of backslashes is one character, so the name holds two forward slashes and
// three backslashes, all of which go.
TEST_F(SerializableContactTest, IconNamesLoseEverySlash) {
    contact_->AddString(keys::kIcon, "", false, true);
    contact_->SetString(keys::kIcon, "/os\\win/dows\\\\.png");
    EXPECT_EQ(contact_->GetIconName(), "oswindows.png");
}

// A snapshot affects the records created while it lives, not the existing record or the fixture's
// reader, which both work on the current values. Once it is destroyed, a new record reads "after"
// again.
TEST_F(SerializableContactTest, RecordsReadDuringASnapshotSeeTheSecretsAsTheyWereWhenItWasMade) {
    const std::string id = contact_->GetUniqueId();
    ASSERT_TRUE(contact_->SetPassword("before"));
    {
        const ContactSecretStores::Snapshot snapshot(ContactSecretStores::ForCurrentUser());
        ASSERT_TRUE(contact_->SetPassword("after"));
        EXPECT_EQ(StoredSecret(keys::kPassword), "after");
        EXPECT_EQ(ReadBackPassword(id), "before");
    }
    EXPECT_EQ(ReadBackPassword(id), "after");
}

// The first read is needed: it makes the snapshot look up the protection key while the key file
// still exists. The second read, by another new record, then succeeds without the file, so the key
// was not fetched again.
TEST_F(SerializableContactTest, RecordsReadDuringASnapshotLookTheProtectionKeyUpOnce) {
    const std::string id = contact_->GetUniqueId();
    ASSERT_TRUE(contact_->SetPassword("kept"));
    const ContactSecretStores::Snapshot snapshot(ContactSecretStores::ForCurrentUser());
    EXPECT_EQ(ReadBackPassword(id), "kept");
    ASSERT_TRUE(std::filesystem::remove(folders_.userFolder() / "data-protection.key"));
    EXPECT_EQ(ReadBackPassword(id), "kept");
}

// The value name uses the key as declared, so "password" yields a name ending in ".Password". The
// signals behave differently and repeat the caller's spelling, here "PASSWORD".
TEST_F(SerializableContactTest, SecretsAreWrittenThroughUnderTheirValueNames) {
    const std::string id = contact_->GetUniqueId();
    EXPECT_EQ(contact_->SecureValueName("password"), "Vopa Desktop." + id + ".Password");
    EXPECT_EQ(contact_->SecureValueName(keys::kDisplayName), "");
    EXPECT_EQ(contact_->SecureValueName("NoSuchKey"), "");

    ASSERT_TRUE(contact_->SetPassword("hunter2"));
    EXPECT_EQ(contact_->GetPassword(), "hunter2");
    EXPECT_EQ(StoredSecret(keys::kPassword), "hunter2");
    EXPECT_EQ(changes_.events(), ChangeRecorder::Pair(id, "Password"));

    // Held in memory only.
    changes_.Clear();
    // Without write-through the memory copy and the stored value drift apart: the record says
    // "loaded" while storage keeps "hunter2". Loading uses this path, since its values have just
    // come from storage.
    EXPECT_TRUE(contact_->SetSecureString("PASSWORD", "loaded", false));
    EXPECT_EQ(contact_->GetPassword(), "loaded");
    EXPECT_EQ(StoredSecret(keys::kPassword), "hunter2");
    EXPECT_EQ(changes_.events(), ChangeRecorder::Pair(id, "PASSWORD"));
}

// Two clears raise two pairs, hence 4 events, though the second finds nothing left to remove.
// Removing an absent value must count as success and log nothing, or clearing an unset password
// would report an error.
TEST_F(SerializableContactTest, AnEmptySecretRemovesTheStoredValueAndSignalsEveryTime) {
    ASSERT_TRUE(contact_->SetPassword("hunter2"));
    changes_.Clear();
    EXPECT_TRUE(contact_->SetPassword(""));
    EXPECT_EQ(StoredSecret(keys::kPassword), "<absent>");
    EXPECT_TRUE(contact_->SetPassword(""));
    EXPECT_EQ(changes_.events().size(), 4u);
    EXPECT_TRUE(capture_.entries().empty());
}

// The id is part of a secret's value name, so without one there is nowhere to store it. The
// refusal also covers the memory-only call, which would not have touched storage.
TEST_F(SerializableContactTest, WithoutAUniqueIdSecretsAreNeitherStoredNorChanged) {
    ASSERT_TRUE(contact_->SetUniqueId(""));
    changes_.Clear();
    EXPECT_FALSE(contact_->SetPassword("hunter2"));
    EXPECT_FALSE(contact_->SetSecureString(keys::kUsername, "bob", false));
    EXPECT_EQ(contact_->GetPassword(), "");
    EXPECT_EQ(contact_->GetUsername(), "");
    EXPECT_EQ(contact_->SecureValueName(keys::kPassword), "");
    EXPECT_TRUE(changes_.events().empty());
}

// Storage is written before the record changes, so a failure leaves memory, storage and listeners
// as they were. Removal by an empty password has to fail in the same way as a write.
TEST_F(SerializableContactTest, AFailedWriteThroughChangesNothingAndIsLogged) {
    ASSERT_TRUE(contact_->SetPassword("old"));
    changes_.Clear();
    BreakRegistryWrites();

    EXPECT_FALSE(contact_->SetPassword("new"));
    EXPECT_FALSE(contact_->SetPassword(""));
    EXPECT_EQ(contact_->SetFromString(keys::kPassword, "newer"), Result::StorageFailed);
    EXPECT_EQ(contact_->GetPassword(), "old");
    EXPECT_EQ(StoredSecret(keys::kPassword), "old");
    EXPECT_TRUE(changes_.events().empty());

    int contactErrors = 0;
    for (const auto& entry : capture_.entries()) {
        // Other components may log the same failure too, so just the contact entries are counted:
        // one for each of the three refused calls. Searching for "new" also catches "newer".
        if (entry.component != "contact") continue;
        ++contactErrors;
        EXPECT_EQ(entry.level, LogLevel::Error);
        EXPECT_EQ(entry.text.find("new"), std::string::npos) << "a secret reached the log: " << entry.text;
    }
    EXPECT_EQ(contactErrors, 3);
}

// Uses no fixture, because the fixture would create a record before the folder could be blocked.
// The first record is still alive when the second is made, so a failed open must not stick to
// storages that the two might share.
TEST(SerializableContactStorageTest, RecordsMadeWhileTheHiveCannotBeOpenedStoreOnceItCan) {
    const platform::testing::TempConfigFolders folders;
    // A file where the configuration folder should be: no key opens.
    std::filesystem::create_directories(folders.configHome());
    { std::ofstream(folders.userFolder()) << "in the way"; }
    SerializableContact blocked;
    EXPECT_FALSE(blocked.SetPassword("first"));

    std::filesystem::remove(folders.userFolder());
    SerializableContact later;
    EXPECT_TRUE(later.SetPassword("second"));
    SecureStorage reader;
    reader.Open(SerializableContact::kSecureStorageKey);
    EXPECT_EQ(reader.GetString(later.SecureValueName(keys::kPassword), "<absent>"), "second");
}

// The split is at the first backslash, so "A\B\C" gives domain A and user B\C. A bare name gets
// the domain "." and a name with an @ gets an empty one; both count as no domain, so the full name
// is the user part alone. The cases share one record, so the empty domain must also remove the "."
// stored by the case before it.
TEST_F(SerializableContactTest, FullUserNamesSplitIntoTheirSecretsAndBack) {
    struct Case {
        std::string text;
        std::string user;
        std::string domain;
        std::string full;
    };
    const std::vector<Case> cases = {
        {"CORP\\bob", "bob", "CORP", "CORP\\bob"},
        {"bob", "bob", ".", "bob"},
        {"bob@corp.example", "bob@corp.example", "", "bob@corp.example"},
        {"A\\B\\C", "B\\C", "A", "A\\B\\C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(contact_->SetFullUsername(c.text));
        EXPECT_EQ(contact_->GetUsername(), c.user);
        EXPECT_EQ(contact_->GetDomain(), c.domain);
        EXPECT_EQ(StoredSecret(keys::kUsername), c.user);
        EXPECT_EQ(StoredSecret(keys::kDomain), c.domain.empty() ? "<absent>" : c.domain);
        EXPECT_EQ(contact_->GetFullUsername(), c.full);
    }
}

// The user name is stored first and its failure ends the call, so the old domain is never paired
// with a new user or the other way round.
TEST_F(SerializableContactTest, AFullUserNameIsNotHalfStoredWhenTheUserPartFails) {
    ASSERT_TRUE(contact_->SetFullUsername("CORP\\alice"));
    BreakRegistryWrites();
    EXPECT_FALSE(contact_->SetFullUsername("OTHER\\bob"));
    EXPECT_EQ(contact_->GetFullUsername(), "CORP\\alice");
}

// The expected values default to what an untouched Flag holds, so a row only has to fill in the
// field for its own key. The helpers below set the fields by position; reordering them here would
// silently shift those values.
struct FromStringCase {
    const char* label;
    const char* key;
    const char* text;
    Result result;
    bool boolValue = false;
    int32_t intValue = 0;
    double doubleValue = 0.0;
};
void PrintTo(const FromStringCase& c, std::ostream* out) { *out << c.label; }

class SetFromStringTest : public SerializableContactTest, public ::testing::WithParamInterface<FromStringCase> {
protected:
    void SetUp() override {
        // Opens the reader. The adders after it raise no signals, so the recorder is still empty
        // when the case starts.
        SerializableContactTest::SetUp();
        contact_->AddBool("Flag", false, true);
        contact_->AddInt("Number", 7, true);
        contact_->AddDouble("Rate", 1.5, true);
        contact_->AddStringList("Tags", {}, true);
    }
};

TEST_P(SetFromStringTest, StoresByTypeAndLeavesBadNumbersAlone) {
    const auto& c = GetParam();
    EXPECT_EQ(contact_->SetFromString(c.key, c.text), c.result);
    EXPECT_EQ(contact_->GetBool("Flag"), c.boolValue);
    // The key is turned into a std::string so that text is compared, not pointers. Properties that
    // the case does not address must keep their starting values of 7 and 1.5.
    EXPECT_EQ(contact_->GetInt("Number"), std::string(c.key) == "Number" ? c.intValue : 7);
    EXPECT_EQ(contact_->GetDouble("Rate"), std::string(c.key) == "Rate" ? c.doubleValue : 1.5);
    // Silence is checked for refusals alone, because Stored means only that the setter was called.
    // It may or may not have changed the value and signalled.
    if (c.result != Result::Stored) {
        EXPECT_TRUE(changes_.events().empty());
    }
}

FromStringCase Flag(const char* label, const char* text, bool value) {
    return {label, "Flag", text, Result::Stored, value};
}
FromStringCase Number(const char* label, const char* text, Result result, int32_t value) {
    return {label, "Number", text, result, false, value};
}
FromStringCase Rate(const char* label, const char* text, Result result, double value) {
    return {label, "Rate", text, result, false, 0, value};
}

// Numbers skip leading white space but booleans do not: " 42x" gives 42 while " true" gives false.
// Parsing stops at the first unusable character, so "0x10" reads as 0. Refused numbers expect the
// starting 7 or 1.5. Two rates are Stored yet stay at 1.5: "1.50001" is only 0.00001 away, and a
// NaN is dropped by the setter. The minimum is written as a subtraction because 2147483648 does
// not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Texts, SetFromStringTest,
    ::testing::Values(Flag("Empty", "", false), Flag("True", "true", true), Flag("Yes", "Yes", true),
                      Flag("UpperT", "T", true), Flag("LowerY", "y", true), Flag("One", "1", true),
                      Flag("Ten", "10", true), Flag("False", "false", false), Flag("Zero", "0", false),
                      Flag("No", "no", false), Flag("LeadingSpace", " true", false), Flag("On", "on", false),
                      Number("Digits", "42", Result::Stored, 42),
                      Number("SpacedTrailingLetter", " 42x", Result::Stored, 42),
                      Number("Negative", "\t-17", Result::Stored, -17), Number("Plus", "+8", Result::Stored, 8),
                      Number("Minimum", "-2147483648", Result::Stored, -2147483647 - 1),
                      Number("Letters", "abc", Result::NotANumber, 7),
                      Number("EmptyNumber", "", Result::NotANumber, 7),
                      Number("SignOnly", " -", Result::NotANumber, 7),
                      Number("TwoSigns", "+-3", Result::NotANumber, 7),
                      Number("TooLarge", "2147483648", Result::NumberOutOfRange, 7),
                      Number("TooSmall", "-2147483649", Result::NumberOutOfRange, 7),
                      Number("Hex", "0x10", Result::Stored, 0),
                      Rate("Decimal", "30.5fps", Result::Stored, 30.5),
                      Rate("Exponent", " -2.5e1", Result::Stored, -25.0),
                      Rate("WithinTolerance", "1.50001", Result::Stored, 1.5),
                      Rate("LettersRate", "fast", Result::NotANumber, 1.5),
                      Rate("Huge", "1e400", Result::NumberOutOfRange, 1.5),
                      Rate("NaNText", "nan", Result::Stored, 1.5),
                      FromStringCase{"StringList", "Tags", "a", Result::NotSettableFromText},
                      FromStringCase{"AbsentKey", "NoSuchKey", "1", Result::NoSuchKey}),
    [](const auto& info) { return std::string(info.param.label); });

// Text for strings and secrets is not trimmed, unlike the leading white space of numbers. Setting
// the same host again still returns Stored, but the setter finds it equal and raises nothing.
TEST_F(SerializableContactTest, TextsReachStringsAndSecretsUnchanged) {
    EXPECT_EQ(contact_->SetFromString("tcphostname", " host.example "), Result::Stored);
    EXPECT_EQ(contact_->GetTcpHostName(), " host.example ");
    EXPECT_EQ(contact_->SetFromString("Password", "p w"), Result::Stored);
    EXPECT_EQ(StoredSecret(keys::kPassword), "p w");
    // Stored, though nothing changed.
    changes_.Clear();
    EXPECT_EQ(contact_->SetFromString("TcpHostName", " host.example "), Result::Stored);
    EXPECT_TRUE(changes_.events().empty());
}

// The notify methods do not check that the key names a property, so a caller can announce a change
// of something the table does not hold.
TEST_F(SerializableContactTest, NotificationsByHandCarryTheIdentityAndKey) {
    contact_->NotifyWillChange("Anything");
    contact_->NotifyDidChange("Anything");
    EXPECT_EQ(changes_.events(), ChangeRecorder::Pair(contact_->GetUniqueId(), "Anything"));
    int saves = 0;
    contact_->SaveRequested.connect([&] { ++saves; });
    contact_->SaveRequested();
    EXPECT_EQ(saves, 1);
}

TEST_F(SerializableContactTest, DestroyingARecordLeavesItsSecretsStored) {
    ASSERT_TRUE(contact_->SetPassword("kept"));
    // The name has to be taken while the record exists, since StoredSecret would ask the destroyed
    // record for it.
    const std::string name = contact_->SecureValueName(keys::kPassword);
    contact_.reset();
    EXPECT_EQ(reader_.GetString(name, "<absent>"), "kept");
}

}  // namespace
}  // namespace vopa
