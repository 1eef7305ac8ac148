/*
 * Checks both menus and the bandwidth text without any window, as the builders return plain
 * entries. Texts and Checked reduce a menu to its labels, so that a test compares the whole list
 * or the checked part at once. Two tables then go through the current values that matter: absent,
 * no session, zero, a choice and something between choices.
 */
#include "ui/display/rate_menu_plan.h"

#include <gtest/gtest.h>

#include "contacts/serializable_contact.h"

namespace vopa {
namespace {

std::vector<std::string> Texts(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> texts;
    for (const MenuEntry& entry : entries) texts.push_back(entry.text);
    return texts;
}

// Returns a list, so that no checked entry and more than one both show up as a difference.
std::vector<std::string> Checked(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> texts;
    for (const MenuEntry& entry : entries) {
        if (entry.checked) texts.push_back(entry.text);
    }
    return texts;
}

TEST(BuildFrameRateMenu, ListsTheRatesWithUpToSixSignificantDigits) {
    EXPECT_EQ(Texts(BuildFrameRateMenu(60)),
              (std::vector<std::string>{"60 fps", "59.94 fps", "50 fps", "48 fps", "47.952 fps", "30 fps", "29.97 fps",
                                        "25 fps", "24 fps", "23.976 fps", "15 fps", "5 fps", "1 fps"}));
    for (const MenuEntry& entry : BuildFrameRateMenu(60)) {
        EXPECT_TRUE(entry.checkable);
        EXPECT_EQ(entry.choice, MenuChoice::kFrameRate);
    }
    // The value keeps the full number for use; only the text goes through formatting.
    EXPECT_EQ(BuildFrameRateMenu(60)[4].value, 47.952);
}

struct FrameRateCase {
    const char* name;
    std::optional<double> current;
    std::vector<std::string> checked;
};

class FrameRateCheckTest : public ::testing::TestWithParam<FrameRateCase> {};

TEST_P(FrameRateCheckTest, ChecksTheChoiceWithinAHundredth) {
    EXPECT_EQ(Checked(BuildFrameRateMenu(GetParam().current)), GetParam().checked);
}

// 29.975 is 0.005 from 29.97 and 0.025 from 30, so only the first is checked. 29.95 is 0.02 from
// its nearest choice, which is too far.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameRateCheckTest,
    ::testing::Values(FrameRateCase{"Absent", SerializableContact::kMissingDouble, {"60 fps"}},
                      FrameRateCase{"Zero", 0.0, {"60 fps"}},
                      FrameRateCase{"NoSession", std::nullopt, {"60 fps"}},
                      FrameRateCase{"CloseTo2997", 29.975, {"29.97 fps"}},
                      FrameRateCase{"BetweenChoices", 29.95, {}},
                      FrameRateCase{"Exact", 23.976, {"23.976 fps"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatBandwidth, AutoForZeroOrLessElseWholeMegabits) {
    EXPECT_EQ(FormatBandwidth(0), "Auto");
    EXPECT_EQ(FormatBandwidth(-5), "Auto");
    EXPECT_EQ(FormatBandwidth(60000000), "60 mbps");
    // Megabits are cut off, not rounded, so one bit short of two million is still 1.
    EXPECT_EQ(FormatBandwidth(1999999), "1 mbps");
    // Below one megabit but above zero gives 0, not "Auto".
    EXPECT_EQ(FormatBandwidth(999999), "0 mbps");
}

TEST(BuildBandwidthMenu, ListsAutoThenSixtyDownToOneMegabit) {
    const std::vector<MenuEntry> entries = BuildBandwidthMenu(std::nullopt);
    // "Auto", six large steps and the twenty from 20 down to 1.
    ASSERT_EQ(entries.size(), 27u);
    std::vector<std::string> expected = {"Auto", "60 mbps", "50 mbps", "40 mbps", "35 mbps", "30 mbps", "25 mbps"};
    for (int megabits = 20; megabits >= 1; --megabits) expected.push_back(std::to_string(megabits) + " mbps");
    EXPECT_EQ(Texts(entries), expected);
    EXPECT_EQ(entries[1].value, 60000000);
    EXPECT_EQ(entries[1].choice, MenuChoice::kBandwidth);
}

struct BandwidthCase {
    const char* name;
    std::optional<int> current;
    std::vector<std::string> checked;
};

class BandwidthCheckTest : public ::testing::TestWithParam<BandwidthCase> {};

TEST_P(BandwidthCheckTest, ChecksTheStoredValueOnly) {
    EXPECT_EQ(Checked(BuildBandwidthMenu(GetParam().current)), GetParam().checked);
}

// Unlike in the frame-rate menu, an absent value does not fall back to a default: "Auto" is
// checked only for a stored 0.
INSTANTIATE_TEST_SUITE_P(Table, BandwidthCheckTest,
                         ::testing::Values(BandwidthCase{"Absent", SerializableContact::kMissingInt, {}},
                                           BandwidthCase{"NoSession", std::nullopt, {}},
                                           BandwidthCase{"Zero", 0, {"Auto"}},
                                           BandwidthCase{"Sixty", 60000000, {"60 mbps"}},
                                           BandwidthCase{"NotAChoice", 1500000, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vopa
