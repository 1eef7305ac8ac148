/*
 * Pins the exact texts of the name forms. The grouping of machine ids runs as a table of labelled
 * cases, while the copy numbering is checked as one story in which the index grows and shrinks
 * between calls, so the order of its steps matters.
 */
#include "contacts/display_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vopa {
namespace {

struct MachineIdCase {
    const char* label;
    std::string id;
    std::string formatted;
};
// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
// instead of the raw struct.
void PrintTo(const MachineIdCase& c, std::ostream* out) { *out << c.label; }

class FormatMachineIdTest : public ::testing::TestWithParam<MachineIdCase> {};

TEST_P(FormatMachineIdTest, GroupsTheUpperCaseDigitsByFour) {
    EXPECT_EQ(FormatMachineId(GetParam().id), GetParam().formatted);
}

// In "ab-cdef-1" the dashes do not close a group: "ab" and "cd" join into "ABCD". In the UTF-8
// case the two bytes of the first letter lie outside 'a' to 'z' and pass through, so just the "x"
// changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatMachineIdTest,
    ::testing::Values(MachineIdCase{"Dashed", "ab-cdef-1", "ABCD EF1"},
                      MachineIdCase{"Uuid", "9f3c0a61-d9cb-469f-a165-70867728950e",
                                    "9F3C 0A61 D9CB 469F A165 7086 7728 950E"},
                      MachineIdCase{"ExactGroupHasNoTrailingSpace", "abcd", "ABCD"},
                      MachineIdCase{"OneMore", "abcde", "ABCD E"},
                      MachineIdCase{"OnlyDashes", "--", ""},
                      MachineIdCase{"Empty", "", ""},
                      MachineIdCase{"Utf8StaysAsItIs", "\xC3\xA4x", "\xC3\xA4X"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NameFormsTest, AddTheProtocolOrTheMachineInParentheses) {
    // Literal codes instead of the named constants, so renumbering a constant fails here.
    EXPECT_EQ(ProtocolTypeNameByCode(0), "RDP");
    EXPECT_EQ(ProtocolTypeNameByCode(1), "VNC");
    EXPECT_EQ(ProtocolTypeNameByCode(2), "Corran");
    EXPECT_EQ(ProtocolTypeNameByCode(3), "Unknown");
    EXPECT_EQ(ProtocolTypeNameByCode(4), "");
    EXPECT_EQ(ProtocolTypeNameByCode(-1), "");
    EXPECT_EQ(NameWithProtocol("Office", 2), "Office (Corran)");
    EXPECT_EQ(NameWithMachineId("Office", "9f3c0a61"), "Office (9F3C 0A61)");
}

TEST(MakeUniqueDisplayNameTest, CountsCopiesOnTheGivenName) {
    MachineIdIndex index;
    EXPECT_EQ(MakeUniqueDisplayName(index, "Office"), "Office");
    index.Add("a", "Office", "", 0);
    EXPECT_EQ(MakeUniqueDisplayName(index, "Office"), "Office (Copy)");
    index.Add("b", "Office (Copy)", "", 0);
    EXPECT_EQ(MakeUniqueDisplayName(index, "Office"), "Office (Copy 1)");
    index.Add("c", "Office (Copy 1)", "", 0);
    EXPECT_EQ(MakeUniqueDisplayName(index, "Office"), "Office (Copy 2)");
    // A suffix already in the name is not parsed: the whole text is the base, and it gets its own
    // " (Copy)".
    EXPECT_EQ(MakeUniqueDisplayName(index, "Office (Copy)"), "Office (Copy) (Copy)");

    // A name whose computer left is free again.
    index.Remove("b", "Office (Copy)", "", 0);
    // "Office (Copy 1)" is still taken, yet the search starts from the plain name again and fills
    // the gap.
    EXPECT_EQ(MakeUniqueDisplayName(index, "Office"), "Office (Copy)");
}

}  // namespace
}  // namespace vopa
