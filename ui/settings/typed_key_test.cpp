/*
 * Checks which end of a text each function reads, with characters inside and outside the basic
 * plane and with no text.
 */
#include "ui/settings/typed_key.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

TEST(TypedKeyTest, KeepsTheLastCharacterUpperCased) {
    EXPECT_EQ(LastCharacterUpperCased("q"), "Q");
    EXPECT_EQ(LastCharacterUpperCased("ab"), "B");
    EXPECT_EQ(LastCharacterUpperCased(QString::fromUtf8("x\u00e9")), QString::fromUtf8("\u00c9"));
    // A character outside the basic plane stays whole.
    EXPECT_EQ(LastCharacterUpperCased(QString::fromUtf8("a\U0001F600")), QString::fromUtf8("\U0001F600"));
    EXPECT_EQ(LastCharacterUpperCased(""), "");
}

TEST(TypedKeyTest, TheKeyIsTheFirstCharacterInLowerCase) {
    EXPECT_EQ(KeyCodeOfText("Q"), 0x71u);
    EXPECT_EQ(KeyCodeOfText("Xy"), 0x78u);
    // Two UTF-16 units make this one code; the first unit alone would give 0xD83D.
    EXPECT_EQ(KeyCodeOfText(QString::fromUtf8("\U0001F600")), 0x1F600u);
    EXPECT_EQ(KeyCodeOfText(""), 0u);
}

}  // namespace
}  // namespace vopa
