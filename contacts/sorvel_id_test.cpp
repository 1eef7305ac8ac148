/*
 * Checks the registry lookup against a hive file in a temporary folder, so the machine's real
 * registry is not touched. One parameterized test covers the kinds of stored value, and a separate
 * test covers a value in the wrong key.
 */
#include "contacts/sorvel_id.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using namespace std::string_literals;
using platform::RegistryKey;
using platform::RegistryValue;

// An empty optional means that neither the key nor the value is created.
struct SorvelIdCase {
    const char* label;
    std::optional<RegistryValue> stored;
    std::string expected;
};

// GoogleTest finds this by argument lookup and shows the label in failures.
void PrintTo(const SorvelIdCase& value, std::ostream* out) { *out << value.label; }

class ReadSorvelIdTest : public ::testing::TestWithParam<SorvelIdCase> {
protected:
    platform::testing::ScopedTempDir folder;
    // Must stay declared after folder, whose path it uses during construction.
    RegistryKey machine = RegistryKey::RootOf(std::filesystem::path(folder.path()) / "hklm.hive");
};

TEST_P(ReadSorvelIdTest, ReadsOnlyATextValue) {
    if (GetParam().stored) {
        RegistryKey shared;
        // Spelled "SOFTWARE" here but "Software" in kSorvelIdKeyPath, so the text cases pass only
        // if key names match without regard to case.
        ASSERT_EQ(machine.CreateSubKey("SOFTWARE\\Vopa Desktop\\Connect\\Shared", &shared),
                  platform::RegistryResult::Ok);
        ASSERT_EQ(shared.SetValue("SorvelId", *GetParam().stored), platform::RegistryResult::Ok);
    }
    EXPECT_EQ(ReadSorvelId(machine), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReadSorvelIdTest,
    ::testing::Values(SorvelIdCase{"text", RegistryValue::String("3f2c9a1e-host"), "3f2c9a1e-host"},
                      SorvelIdCase{"text with its terminating zero", RegistryValue::String("3f2c\0"s), "3f2c"},
                      SorvelIdCase{"empty text", RegistryValue::String(""), ""},
                      SorvelIdCase{"expandable text", RegistryValue::ExpandString("3f2c"), ""},
                      SorvelIdCase{"binary", RegistryValue::Binary("3f2c"), ""},
                      SorvelIdCase{"number", RegistryValue::Dword(1), ""},
                      SorvelIdCase{"absent", std::nullopt, ""}));

TEST(ReadSorvelIdElsewhereTest, AValueOfTheSameNameUnderAnotherKeyIsNotIt) {
    platform::testing::ScopedTempDir folder;
    const RegistryKey machine = RegistryKey::RootOf(std::filesystem::path(folder.path()) / "hklm.hive");
    RegistryKey other;
    // Stores the value in the parent of the expected key, so a lookup that fell back to the parent
    // would return "wrong".
    ASSERT_EQ(machine.CreateSubKey("Software\\Vopa Desktop\\Connect", &other), platform::RegistryResult::Ok);
    ASSERT_EQ(other.SetValue("SorvelId", RegistryValue::String("wrong")), platform::RegistryResult::Ok);
    EXPECT_EQ(ReadSorvelId(machine), "");
}

}  // namespace
}  // namespace vopa
