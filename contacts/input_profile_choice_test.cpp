/*
 * Checks the order of precedence: named profile, then reported system, then recorded system. Each
 * table row is run against a store holding both built-in profiles and one user profile, and a
 * separate test covers a store without the needed built-in one.
 */
#include "contacts/input_profile_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "contacts/contact_keys.h"
#include "contacts/input_profile_defaults.h"
#include "contacts/server_contact.h"

namespace vopa {
namespace {

constexpr char kWorkId[] = "3d2c1b0a-1111-4222-8333-944445555666";
// Not added to the store below, so it plays a profile that was deleted while a computer still
// names it.
constexpr char kDeletedId[] = "9f000000-1111-4222-8333-944445555666";

struct ChoiceCase {
    const char* label;
    std::string profileId;  // "KeyboardInputProfileId"
    std::optional<int32_t> reportedOs;  // set while connected
    int32_t recordOs;                   // "OSTypeCode"
    std::string chosen;
};
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.label; }

class InputProfileChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(InputProfileChoiceTest, PicksTheNamedProfileElseTheRemoteSystemsOwn) {
    client::InputProfiles profiles;
    WindowsProfileDefaults(*profiles.add_profiles());
    MacProfileDefaults(*profiles.add_profiles());
    // An id is enough here, since the lookup compares nothing else.
    profiles.add_profiles()->set_id(kWorkId);
    ServerContact computer;
    computer.SetString(contact_keys::kKeyboardInputProfileId, GetParam().profileId);
    computer.SetInt(contact_keys::kOSTypeCode, GetParam().recordOs);

    const client::InputProfile* chosen = ChooseInputProfile(profiles, computer, GetParam().reportedOs);
    // An assertion that stops the test, because the next line dereferences the pointer.
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->id(), GetParam().chosen);
}

// The two "Reported" rows make the report and the record disagree, so they fail if the record is
// used first. "BuiltInChosen" names Windows while both say 2, which shows that a named profile
// beats the system. "OtherLetterCase" is the work id in upper case: it does not match, and record
// code 1 then leads to Windows.
INSTANTIATE_TEST_SUITE_P(
    Computers, InputProfileChoiceTest,
    ::testing::Values(ChoiceCase{"AutoWindowsRecord", "", std::nullopt, 1, kWindowsProfileId},
                      ChoiceCase{"AutoMacRecord", "", std::nullopt, 2, kMacProfileId},
                      ChoiceCase{"AutoUnknownRecord", "", std::nullopt, 0, kWindowsProfileId},
                      ChoiceCase{"AutoOddRecord", "", std::nullopt, 7, kWindowsProfileId},
                      ChoiceCase{"ReportedMacWins", "", 2, 1, kMacProfileId},
                      ChoiceCase{"ReportedWindowsWins", "", 1, 2, kWindowsProfileId},
                      ChoiceCase{"StoredProfile", kWorkId, 2, 2, kWorkId},
                      ChoiceCase{"BuiltInChosen", kWindowsProfileId, 2, 2, kWindowsProfileId},
                      ChoiceCase{"DeletedProfile", kDeletedId, std::nullopt, 2, kMacProfileId},
                      ChoiceCase{"DeletedProfileConnected", kDeletedId, 1, 2, kWindowsProfileId},
                      ChoiceCase{"OtherLetterCase", "3D2C1B0A-1111-4222-8333-944445555666", std::nullopt, 1,
                                 kWindowsProfileId}),
    [](const auto& info) { return std::string(info.param.label); });

// The computer names no profile and reports no system, so Windows is wanted; the store has just
// the macOS profile, and that one must not be handed out instead.
TEST(InputProfileChoiceFallbackTest, NothingWhenTheBuiltInProfileIsMissing) {
    client::InputProfiles profiles;
    MacProfileDefaults(*profiles.add_profiles());
    ServerContact computer;
    EXPECT_EQ(ChooseInputProfile(profiles, computer, std::nullopt), nullptr);
}

}  // namespace
}  // namespace vopa
