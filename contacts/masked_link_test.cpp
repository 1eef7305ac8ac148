#include "contacts/masked_link.h"

#include <gtest/gtest.h>

#include <string>

namespace vopa {
namespace {

struct MaskCase {
    const char* name;
    std::string text;
    std::string logged;
};

class MaskedLinkTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskedLinkTest, HidesTheSecretsOfALink) {
    EXPECT_EQ(MaskedLink(GetParam().text), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MaskedLinkTest,
    ::testing::Values(
        MaskCase{"PasswordAndAuthCode", "vopa://ann:s3cret@host.example:5901/?protocol=vnc&authcode=424242",
                 "vopa://ann:XXXX@host.example:5901/?protocol=vnc&authcode=XXXX"},
        MaskCase{"EscapedAuthCodeKey", "vopa://host.example/?auth%63ode=424242&x=1",
                 "vopa://host.example/?auth%63ode=XXXX&x=1"},
        MaskCase{"NothingSecret", "vopa://host.example/?protocol=rdp", "vopa://host.example/?protocol=rdp"},
        MaskCase{"FilePath", "/home/ann/Office PC.vopa", "/home/ann/Office PC.vopa"}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vopa
