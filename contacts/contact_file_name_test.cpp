#include "contacts/contact_file_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vopa {
namespace {

constexpr char kId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

struct NameCase {
    const char* label;
    int typeCode;
    std::string displayName;
    std::string uniqueId;
    std::string fileName;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class ContactFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ContactFileNameTest, GivesTheFileName) {
    const auto& param = GetParam();
    EXPECT_EQ(ContactFileName(param.typeCode, param.displayName, param.uniqueId), param.fileName);
}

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

}  // namespace
}  // namespace vopa
