/*
 * Checks the file names given to contact records, first through a table of ordinary and awkward
 * inputs and then at the length limit. The limit tests work with byte counts: a fixed start and
 * end are subtracted from kMaxContactFileNameBytes, and what remains is the room for the display
 * name. One of them also writes a file under the longest kind of name, to show that the file
 * system takes it.
 */
#include "contacts/contact_file_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "contacts/write_contact_file.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

// 36 characters long. The tests below count on this: " - ", the id and ".vopa" make 44 bytes, and
// "Computer - " in front makes 11.
constexpr char kId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

struct NameCase {
    const char* label;
    int typeCode;
    std::string displayName;
    std::string uniqueId;
    std::string fileName;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase. Failures then show the label instead of raw bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class ContactFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ContactFileNameTest, GivesTheFileName) {
    const auto& param = GetParam();
    EXPECT_EQ(ContactFileName(param.typeCode, param.displayName, param.uniqueId), param.fileName);
}

// The label becomes part of the test name, so it has to be unique and made of letters and digits.
// Types 4 and -1 both take the default word, and empty parts still leave both separators in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContactFileNameTest,
    ::testing::Values(
        NameCase{"Computer", 1, "Lab PC", kId, "Computer - Lab PC - 0f8fad5b-d9cb-469f-a165-70867728950e.vopa"},
        NameCase{"HostNameAsDisplayName", 1, "srv.example:3389", kId,
                 "Computer - srv_example_3389 - 0f8fad5b-d9cb-469f-a165-70867728950e.vopa"},
        NameCase{"DeviceWord", 1, "COM1", kId, "Computer - _1 - 0f8fad5b-d9cb-469f-a165-70867728950e.vopa"},
        NameCase{"PathInTheDisplayName", 1, "../../.bashrc", kId,
                 "Computer - _______bashrc - 0f8fad5b-d9cb-469f-a165-70867728950e.vopa"},
        NameCase{"PathInTheUniqueId", 1, "x", "../../etc/passwd", "Computer - x - ______etc_passwd.vopa"},
        NameCase{"SshServer", 2, "gw", kId, "SSHServer - gw - 0f8fad5b-d9cb-469f-a165-70867728950e.vopa"},
        NameCase{"Gateway", 3, "gw", kId, "TSGateway - gw - 0f8fad5b-d9cb-469f-a165-70867728950e.vopa"},
        NameCase{"UnknownKind", 4, "gw", kId, "Contact - gw - 0f8fad5b-d9cb-469f-a165-70867728950e.vopa"},
        NameCase{"NegativeKind", -1, "", "", "Contact -  - .vopa"}),
    [](const auto& info) { return std::string(info.param.label); });

// Two-byte characters, so that a cut can fall inside one.
const std::string kLongName = [] {
    // 200 characters of two bytes make 400 bytes, well over the limit.
    std::string name;
    for (int i = 0; i < 200; ++i) name += "\xC3\xBC";
    return name;
}();

TEST(ContactFileNameLimitTest, ALongDisplayNameIsCutToFitWithItsIdWhole) {
    const std::string name = ContactFileName(1, kLongName, kId);
    EXPECT_LE(name.size(), kMaxContactFileNameBytes);
    // The display name has 248 - 11 - 44 = 193 bytes of room, which is odd, so the cut backs off
    // to 192 and the file name ends up at 247.
    EXPECT_GE(name.size(), kMaxContactFileNameBytes - 1);
    EXPECT_EQ(name.substr(name.size() - 44), " - 0f8fad5b-d9cb-469f-a165-70867728950e.vopa");
    // The name part ends on a whole character.
    const std::string namePart = name.substr(11, name.size() - 11 - 44);
    ASSERT_FALSE(namePart.empty());
    EXPECT_EQ(namePart.size() % 2, 0u);
    EXPECT_EQ(namePart, kLongName.substr(0, namePart.size()));

    platform::testing::ScopedTempDir dir;
    EXPECT_EQ(WriteContactFile(dir.Child(name), "{}\n"), 0);
}

TEST(ContactFileNameLimitTest, AnOverlongIdIsCutOnlyAfterTheDisplayName) {
    const std::string id(300, 'a');
    const std::string name = ContactFileName(2, "gw", id);
    EXPECT_EQ(name.size(), kMaxContactFileNameBytes);
    // "SSHServer", two separators and the extension take 20 bytes, so the id is cut to 228. That
    // leaves no room for "gw", and the separators stand next to each other.
    EXPECT_EQ(name, "SSHServer -  - " + std::string(kMaxContactFileNameBytes - 20, 'a') + ".vopa");
}

TEST(ContactFileNameLimitTest, ANameThatFitsIsNotCut) {
    // Exactly the 193 bytes that fit; one more "y" is cut off again and gives the same file name.
    const std::string display(kMaxContactFileNameBytes - 11 - 44, 'x');
    EXPECT_EQ(ContactFileName(1, display, kId), "Computer - " + display + " - " + kId + ".vopa");
    EXPECT_EQ(ContactFileName(1, display + "y", kId), "Computer - " + display + " - " + kId + ".vopa");
}

}  // namespace
}  // namespace vopa
