/*
 * Runs ReadSorvelId against an in-memory registry holding at most one value, and checks that only
 * a String value under the expected key and name is returned.
 */
#include "base/sorvel_id.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace vopa {
namespace {

using namespace std::string_literals;

// Answers only for the values it was given, by exact key path and name.
class FakeRegistry : public RegistryValueReader {
public:
    void Set(const std::string& keyPath, const std::string& valueName, RegistryValue value) {
        values_[{keyPath, valueName}] = std::move(value);
    }
    std::optional<RegistryValue> Read(const std::string& keyPath, const std::string& valueName) const override {
        const auto found = values_.find({keyPath, valueName});
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }

private:
    std::map<std::pair<std::string, std::string>, RegistryValue> values_;
};

struct SorvelIdCase {
    const char* label;
    // nullopt stores nothing, so the lookup itself fails.
    std::optional<RegistryValue> stored;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a case instead of
// its raw bytes.
void PrintTo(const SorvelIdCase& value, std::ostream* out) { *out << value.label; }

class ReadSorvelIdTest : public ::testing::TestWithParam<SorvelIdCase> {};

TEST_P(ReadSorvelIdTest, ReadsOnlyATextValue) {
    FakeRegistry registry;
    // Path and name are spelled out rather than taken from the constants, so changing either
    // constant fails the text cases.
    if (GetParam().stored) registry.Set("Software\\Vopa Desktop\\Connect\\Shared", "SorvelId", *GetParam().stored);
    EXPECT_EQ(ReadSorvelId(registry), GetParam().expected);
}

// The s suffix keeps embedded zeros: "3f2c\0"s has five characters, of which four are expected
// back. A plain literal would end at the zero and test nothing new.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadSorvelIdTest,
    ::testing::Values(
        SorvelIdCase{"text", RegistryValue{RegistryValueType::String, "3f2c9a1e-host"}, "3f2c9a1e-host"},
        SorvelIdCase{"text with its terminating zero", RegistryValue{RegistryValueType::String, "3f2c\0"s}, "3f2c"},
        SorvelIdCase{"empty text", RegistryValue{RegistryValueType::String, ""}, ""},
        SorvelIdCase{"expandable text", RegistryValue{RegistryValueType::ExpandString, "3f2c"}, ""},
        SorvelIdCase{"binary", RegistryValue{RegistryValueType::Binary, "3f2c"}, ""},
        SorvelIdCase{"number", RegistryValue{RegistryValueType::Dword, "\x01\0\0\0"s}, ""},
        SorvelIdCase{"absent", std::nullopt, ""}));

TEST(ReadSorvelIdElsewhereTest, AValueOfTheSameNameUnderAnotherKeyIsNotIt) {
    FakeRegistry registry;
    // The type and name are right here, so only the key path can make the result empty.
    registry.Set("Software\\Vopa Desktop\\Client", "SorvelId", {RegistryValueType::String, "3f2c"});
    EXPECT_EQ(ReadSorvelId(registry), "");
}

}  // namespace
}  // namespace vopa
