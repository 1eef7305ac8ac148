/*
 * Checks SecureStorage from two sides: through its own methods, and through a raw registry key on
 * the same path that shows or replaces the stored blobs. With that second view the tests can plant
 * values of the wrong type, clear text or altered blobs and see that reads refuse them and leave
 * the output alone. The captured log separates quiet absence from real failures, which must give
 * an error line. Other tests damage the key file or block the lock file to make writes and
 * deletions fail.
 */
#include "store/secure_storage.h"

#include <QByteArray>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging/log.h"
#include "base/strings/hex.h"
#include "base/testing/instance_capture.h"
#include "base/testing/temp_settings_folders.h"
#include "platform/owner_only_file.h"
#include "platform/testing/temp_config_folders.h"

namespace vopa {
namespace {

using namespace std::string_literals;
using platform::RegistryValue;

// The storage and the raw key must use the same path, or the tests would plant values where the
// storage never looks.
constexpr const char* kClientPath = "SOFTWARE\\Vopa Desktop\\Client";

class SecureStorageTest : public ::testing::Test {
protected:
    // Runs once the members exist, so the temporary folders are in place before the storage opens
    // its key.
    void SetUp() override { storage_.Open(kClientPath); }

    // The same key, seen through the registry layer directly.
    static platform::RegistryKey RawKey() {
        // Opens the key anew for each call. The check is an EXPECT, since ASSERT cannot be used in
        // a function that returns a value.
        platform::RegistryKey key;
        EXPECT_EQ(platform::RegistryKey::Root(platform::RegistryRoot::CurrentUser).CreateSubKey(kClientPath, &key),
                  platform::RegistryResult::Ok);
        return key;
    }
    // Gives the blob as stored, without unprotecting it; an absent value is recorded as a failure
    // and gives empty data.
    std::string RawData(const char* name) const {
        RegistryValue value;
        EXPECT_EQ(RawKey().QueryValue(name, &value), platform::RegistryResult::Ok);
        return value.data;
    }

    // Declared first, so the folders are made before the storage and removed after it.
    testing::TempSettingsFolders folders_;
    SecureStorage storage_;
    testing::InstanceCapture capture_;
};

TEST_F(SecureStorageTest, WrittenTextsReadBackUntilDeleted) {
    ASSERT_TRUE(storage_.Write("ProxyPassword", "hunter2"));
    std::string out;
    // The lower-case name finds the value, as the registry layer ignores letter case.
    ASSERT_TRUE(storage_.Read("proxypassword", &out));
    EXPECT_EQ(out, "hunter2");
    EXPECT_EQ(storage_.GetString("ProxyPassword", "default"), "hunter2");

    // An empty text is a stored value like any other: the read succeeds, and the default is not
    // used.
    ASSERT_TRUE(storage_.Write("ProxyPassword", ""));
    EXPECT_EQ(storage_.GetString("ProxyPassword", "default"), "");

    EXPECT_TRUE(storage_.Delete("ProxyPassword"));
    EXPECT_EQ(storage_.GetString("ProxyPassword", "default"), "default");
    // The second deletion finds nothing and reports false, where Remove would report true.
    EXPECT_FALSE(storage_.Delete("ProxyPassword"));
    EXPECT_TRUE(capture_.entries().empty());
}

TEST_F(SecureStorageTest, RemovingSucceedsOnceTheValueIsGone) {
    ASSERT_TRUE(storage_.Write("Secret", "text"));
    EXPECT_TRUE(storage_.Remove("Secret"));
    EXPECT_EQ(storage_.GetString("Secret", "default"), "default");
    EXPECT_TRUE(storage_.Remove("Secret"));

    // A store that refuses every change: its lock file cannot be opened.
    ASSERT_TRUE(storage_.Write("Secret", "text"));
    const auto lock = folders_.userFolder() / "hkcu.hive.lock";
    // The earlier writes left a lock file here, and a folder cannot be created in the place of a
    // file.
    std::filesystem::remove(lock);
    std::filesystem::create_directories(lock);
    EXPECT_FALSE(storage_.Remove("Secret"));
    // False even for a value that does not exist: without the lock the store cannot tell, so the
    // failure is not taken for absence.
    EXPECT_FALSE(storage_.Remove("NeverWritten"));
    // Reading an intact hive still works while the lock is blocked, which shows that the secret
    // was kept.
    EXPECT_EQ(storage_.GetString("Secret", "default"), "text");
}

TEST_F(SecureStorageTest, AnotherStorageOnTheSameKeySeesTheValues) {
    ASSERT_TRUE(storage_.Write("AuthTokens", "[]"));
    SecureStorage other;
    // The path differs only in letter case, so both storages hold the same key. They also share
    // the current user's protection, without which the second could not read the text.
    other.Open("software\\vopa desktop\\client");
    EXPECT_EQ(other.GetString("AuthTokens", "none"), "[]");
}

TEST_F(SecureStorageTest, ANameNeverWrittenReadsAsAbsentQuietly) {
    std::string out = "untouched";
    EXPECT_FALSE(storage_.Read("NeverWritten", &out));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(storage_.GetString("NeverWritten", "default"), "default");
    EXPECT_TRUE(capture_.entries().empty());
}

TEST_F(SecureStorageTest, ATextIsStoredUpToItsFirstZeroByte) {
    // The s suffix keeps all five bytes, so it is Write that cuts the text and not the literal.
    ASSERT_TRUE(storage_.Write("Secret", "ab\0cd"s));
    std::string out;
    ASSERT_TRUE(storage_.Read("Secret", &out));
    EXPECT_EQ(out, "ab");
}

// Only the type of `stored` counts for the two text cases, since the test replaces their data.
struct MismatchCase {
    const char* label;
    RegistryValue stored;
};
// Prints the label for a failing case instead of the bytes of the struct.
void PrintTo(const MismatchCase& c, std::ostream* out) { *out << c.label; }

class SecureStorageTypeMismatchTest : public SecureStorageTest, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(SecureStorageTypeMismatchTest, AValueOfAnotherTypeReadsAsAbsent) {
    // A valid protected blob, but stored under a type that secure values never have.
    ASSERT_TRUE(storage_.Write("Secret", "text"));
    RegistryValue stored = GetParam().stored;
    // The text types get the real blob, which would unprotect correctly, so only the type can be
    // the reason for the refusal. The DWORD keeps its own four bytes, because the store accepts no
    // other length for it.
    if (stored.type != platform::RegistryValueType::Dword) stored.data = RawData("Secret");
    ASSERT_EQ(RawKey().SetValue("Secret", stored), platform::RegistryResult::Ok);

    std::string out = "untouched";
    EXPECT_FALSE(storage_.Read("Secret", &out));
    EXPECT_EQ(out, "untouched");
    // A wrong type is treated as absence, so nothing is logged.
    EXPECT_TRUE(capture_.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Types, SecureStorageTypeMismatchTest,
                         ::testing::Values(MismatchCase{"String", RegistryValue::String("")},
                                           MismatchCase{"ExpandString", RegistryValue::ExpandString("")},
                                           MismatchCase{"Dword", RegistryValue::Dword(1)}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SecureStorageTest, AnUnprotectedBlobIsRefusedWithOneErrorLine) {
    ASSERT_EQ(RawKey().SetValue("Secret", RegistryValue::Binary("the secret in the clear, long enough")),
              platform::RegistryResult::Ok);
    std::string out = "untouched";
    EXPECT_FALSE(storage_.Read("Secret", &out));
    EXPECT_EQ(out, "untouched");
    // Both the stored value and the settings fallback fail, but together they give a single line.
    ASSERT_EQ(capture_.entries().size(), 1u);
    EXPECT_EQ(capture_.entries()[0].level, LogLevel::Error);
    EXPECT_EQ(capture_.entries()[0].component, "securestorage");
}

TEST_F(SecureStorageTest, ReadingSeveralNamesGivesWhatReadGivesForEach) {
    ASSERT_TRUE(storage_.Write("User", "bob"));
    ASSERT_TRUE(storage_.Write("Password", "hunter2"));
    ASSERT_EQ(RawKey().SetValue("Clear", RegistryValue::Binary("the secret in the clear, long enough")),
              platform::RegistryResult::Ok);
    ASSERT_EQ(RawKey().SetValue("Text", RegistryValue::String("plain")), platform::RegistryResult::Ok);
    // Covers each outcome at once: two readable texts under other spellings, a missing name, a
    // blob that cannot be unprotected and a value of another type. The results must follow this
    // order and not the order of writing.
    const std::string_view names[] = {"password", "Missing", "Clear", "Text", "USER"};
    const std::vector<std::optional<std::string>> expected = {"hunter2", std::nullopt, std::nullopt, std::nullopt,
                                                              "bob"};
    const auto hive = storage_.LoadHive();
    ASSERT_NE(hive, nullptr);
    EXPECT_EQ(storage_.ReadAllIn(*hive, names), expected);
    // Only the unreadable blob is worth a line, as with Read.
    EXPECT_EQ(capture_.entries().size(), 1u);

    SecureStorage unopened;
    EXPECT_EQ(unopened.LoadHive(), nullptr);
    // A loaded hive is not enough without a key: the storage gives five empty entries, one for
    // each name, and not an empty vector.
    EXPECT_EQ(unopened.ReadAllIn(*hive, names), std::vector<std::optional<std::string>>(5));
}

TEST_F(SecureStorageTest, ATamperedBlobIsRefused) {
    ASSERT_TRUE(storage_.Write("Secret", "the secret"));
    std::string blob = RawData("Secret");
    // Flips a single bit in the middle of the blob. The change must be detected, not turned into a
    // slightly different text.
    blob[blob.size() / 2] ^= 0x20;
    ASSERT_EQ(RawKey().SetValue("Secret", RegistryValue::Binary(blob)), platform::RegistryResult::Ok);
    std::string out = "untouched";
    EXPECT_FALSE(storage_.Read("Secret", &out));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(capture_.entries().size(), 1u);
}

TEST_F(SecureStorageTest, AnUnreadableValueFallsBackToTheDefaultSettings) {
    ASSERT_TRUE(storage_.Write("Secret", "from the settings"));
    const std::string blob = RawData("Secret");
    // Moves a valid blob to the settings and spoils the one in the hive. The hive value must still
    // exist, because the fallback is tried only for a value that was found.
    QSettings().setValue("Secret", QByteArray::fromStdString(blob));
    ASSERT_EQ(RawKey().SetValue("Secret", RegistryValue::Binary("damaged")), platform::RegistryResult::Ok);
    std::string out;
    ASSERT_TRUE(storage_.Read("Secret", &out));
    EXPECT_EQ(out, "from the settings");
    // The first failed attempt is not logged when the fallback succeeds.
    EXPECT_TRUE(capture_.entries().empty());
}

TEST_F(SecureStorageTest, NoFileHoldsAStoredSecretInTheClear) {
    const std::string secret = "Pr0xy-Pässwörd-7f3a";
    ASSERT_TRUE(storage_.Write("ProxyPassword", secret));
    // Here the secret is part of a longer text, so the search below has to look for it inside the
    // content and not compare whole values.
    ASSERT_TRUE(storage_.Write("AuthTokens", "[{\"token\": \"" + secret + "\"}]"));
    int files = 0;
    // Walks the whole temporary tree and not only the hive, so lock files, keys and leftovers of a
    // write are searched as well.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folders_.root())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::string content;
        ASSERT_EQ(platform::ReadWholeFile(entry.path(), &content), 0);
        EXPECT_EQ(content.find(secret), std::string::npos) << entry.path();
        // Binary data may be written to a text file as hex digits, and a secret in that form would
        // be just as readable.
        EXPECT_EQ(content.find(HexEncode(secret, LetterCase::Lower)), std::string::npos) << entry.path();
    }
    EXPECT_GE(files, 2);  // the hive and the key
}

TEST_F(SecureStorageTest, AFailedProtectionKeepsTheOlderValue) {
    ASSERT_TRUE(storage_.Write("Secret", "old"));
    const std::string before = RawData("Secret");
    // Spoils the key file that protection depends on, so Write fails before it reaches the
    // registry.
    std::ofstream(folders_.userFolder() / "data-protection.key", std::ios::trunc) << "damaged key";
    EXPECT_FALSE(storage_.Write("Secret", "new"));
    // Compares the raw blobs, because with a damaged key the older value cannot be unprotected for
    // a comparison of texts.
    EXPECT_EQ(RawData("Secret"), before);
    ASSERT_GE(capture_.entries().size(), 1u);
    // The number is the DataProtectionResult cast to int, so reordering that enum changes this
    // text.
    EXPECT_EQ(capture_.entries()[0].text, "CryptProtectData failed: 2");
}

// Uses no fixture, because SecureStorageTest opens its storage in SetUp.
TEST(SecureStorageUnopenedTest, ReadsFindNothingAndWritesFail) {
    platform::testing::TempConfigFolders folders;
    SecureStorage storage;
    EXPECT_FALSE(storage.Write("Secret", "text"));
    std::string out = "untouched";
    EXPECT_FALSE(storage.Read("Secret", &out));
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(storage.Delete("Secret"));
    // Without a key even Remove reports false, although the value is absent: it cannot vouch for a
    // store it does not hold.
    EXPECT_FALSE(storage.Remove("Secret"));
}

}  // namespace
}  // namespace vopa
