/*
 * Compares the whole rich text made from short status texts, so a replacement that damages the
 * output of an earlier one fails a case.
 */
#include "ui/display/status_bar_text.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

struct TextCase {
    const char* text;
    const char* shown;
};

class StatusBarTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(StatusBarTextTest, ShowsBracketedPhrasesInRedWithSpacesAndBreaksKept) {
    EXPECT_EQ(FormatStatusBarText(GetParam().text), QString::fromUtf8(GetParam().shown));
}

// Two phrases on one line must become two separate red parts, which needs the shortest match.
// Empty brackets stay as they are, since the pattern wants at least one character between them.
INSTANTIATE_TEST_SUITE_P(Table, StatusBarTextTest,
                         ::testing::Values(TextCase{"", ""}, TextCase{"fps 30", "fps&nbsp;30"},
                                           TextCase{"a <b c>\nd", "a&nbsp;<font color=\"red\">b&nbsp;c</font><br/>d"},
                                           TextCase{"<x> and <y>",
                                                    "<font color=\"red\">x</font>&nbsp;and&nbsp;<font "
                                                    "color=\"red\">y</font>"},
                                           TextCase{"<>\n\n", "<><br/><br/>"}));

}  // namespace
}  // namespace vopa
