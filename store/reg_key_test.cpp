/*
 * Tests RegKey against a real hive file in temporary folders, covering which value types read as
 * strings, how a held key is replaced, and when the hive is written. Each test makes its folders
 * before it touches the registry, since they decide where the hive file lies. Several tests open
 * one key through two RegKey objects or two spellings to show that both reach the same stored key.
 */
#include "store/reg_key.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/testing/temp_config_folders.h"

namespace vopa {
namespace {

using namespace std::string_literals;
using platform::RegistryValue;

constexpr const char* kClientPath = "SOFTWARE\\Vopa Desktop\\Client";

platform::RegistryKey CurrentUser() { return platform::RegistryKey::Root(platform::RegistryRoot::CurrentUser); }

struct QueryCase {
    const char* label;
    std::optional<RegistryValue> stored;  // nothing: never written
    bool found;
    std::string text;
};
void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.label; }

class RegKeyQueryStringTest : public ::testing::TestWithParam<QueryCase> {
protected:
    // Built anew for every parameter, so a value written by one case is not seen by NeverWritten.
    platform::testing::TempConfigFolders folders_;
};

TEST_P(RegKeyQueryStringTest, ReadsOnlyStringsUpToTheirFirstZero) {
    RegKey key;
    ASSERT_TRUE(key.Create(CurrentUser(), kClientPath));
    if (GetParam().stored) {
        ASSERT_EQ(key.key()->SetValue("Name", *GetParam().stored), platform::RegistryResult::Ok);
    }
    std::string out = "untouched";
    // Written as "Name" and asked for as "name", so the lookup has to ignore letter case as well.
    EXPECT_EQ(key.QueryString("name", &out), GetParam().found);
    EXPECT_EQ(out, GetParam().found ? GetParam().text : "untouched");
}

// An empty string counts as found, unlike a value that was never written. For refused types `text`
// is not looked at, because the test then expects "untouched".
INSTANTIATE_TEST_SUITE_P(
    Types, RegKeyQueryStringTest,
    ::testing::Values(QueryCase{"WithoutTerminator", RegistryValue::String("abc"), true, "abc"},
                      QueryCase{"WithTerminator", RegistryValue::String("abc\0"s), true, "abc"},
                      QueryCase{"EmbeddedZero", RegistryValue::String("ab\0cd"s), true, "ab"},
                      QueryCase{"Empty", RegistryValue::String(""), true, ""},
                      QueryCase{"ExpandString", RegistryValue::ExpandString("abc"), false, ""},
                      QueryCase{"Dword", RegistryValue::Dword(1), false, ""},
                      QueryCase{"Binary", RegistryValue::Binary("abc"), false, ""},
                      QueryCase{"NeverWritten", std::nullopt, false, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RegKeyTest, ASecondCreateLetsGoOfTheFirstKey) {
    platform::testing::TempConfigFolders folders;
    RegKey key;
    ASSERT_TRUE(key.Create(CurrentUser(), kClientPath));
    EXPECT_EQ(key.key()->path(), kClientPath);
    // The literal holds two backslashes in a row, so the path has an empty part and is refused.
    // The key held before is already gone by then, which the null check below confirms.
    EXPECT_FALSE(key.Create(CurrentUser(), "Bad\\\\Path"));
    EXPECT_EQ(key.key(), nullptr);
    std::string out;
    EXPECT_FALSE(key.QueryString("Name", &out));

    ASSERT_TRUE(key.Create(CurrentUser(), "Other"));
    RegKey child;
    // The subkey is relative to the key passed in, so the resulting path is joined from both.
    ASSERT_TRUE(child.Create(*key.key(), "Child"));
    EXPECT_EQ(child.key()->path(), "Other\\Child");
}

TEST(RegKeyTest, OpenFindsOnlyExistingKeys) {
    platform::testing::TempConfigFolders folders;
    RegKey key;
    EXPECT_FALSE(key.Open(CurrentUser(), kClientPath));
    EXPECT_EQ(key.key(), nullptr);
    // A failed Open must not leave an empty hive file behind.
    EXPECT_FALSE(std::filesystem::exists(folders.userFolder() / "hkcu.hive"));

    RegKey created;
    ASSERT_TRUE(created.Create(CurrentUser(), kClientPath));
    EXPECT_TRUE(key.Open(CurrentUser(), "software\\vopa desktop\\client"));
}

// The identity of a file, which a rewrite (a new file renamed over the old) changes.
ino_t FileIdentity(const std::filesystem::path& path) {
    struct stat status {};
    // Gives 0 when the file cannot be read, which the test below rules out before it compares
    // identities.
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(RegKeyTest, CreatingAKeyThatExistsOnlyOpensIt) {
    platform::testing::TempConfigFolders folders;
    const auto hive = folders.userFolder() / "hkcu.hive";
    RegKey first;
    ASSERT_TRUE(first.Create(CurrentUser(), kClientPath));
    const ino_t before = FileIdentity(hive);
    ASSERT_NE(before, 0u);

    RegKey second;
    // Another spelling of the same path must also count as existing; otherwise the hive would be
    // rewritten and its inode would change.
    ASSERT_TRUE(second.Create(CurrentUser(), "software\\vopa desktop\\client"));
    EXPECT_EQ(FileIdentity(hive), before);
    ASSERT_EQ(second.key()->SetValue("Name", RegistryValue::String("x")), platform::RegistryResult::Ok);
    std::string out;
    // `first` was opened before the value was written, so finding it shows that an open key reads
    // current data and not a copy from the time of opening.
    EXPECT_TRUE(first.QueryString("Name", &out));
}

}  // namespace
}  // namespace vopa
