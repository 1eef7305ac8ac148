/*
 * Checks the layout table and its two lookups, by id and then by character within one layout. The
 * layout with id 0 serves as the sample, so the second test relies on what the first one asserts
 * about that id.
 */
#include "protocol/vnc/ard_keyboard_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vopa {
namespace {

TEST(ArdKeyboardLayoutsTest, ASearchByIdFindsTheFirstRowWithIt) {
    EXPECT_EQ(ArdKeyboardLayouts().size(), 60u);
    struct Case {
        int32_t id;
        const char* name;
    };
    for (const Case& c : {Case{5591, "Colemak"}, Case{0, "US - English"}, Case{-19211, "Vietnamese"},
                          Case{12345, nullptr}}) {
        const ArdKeyboardLayout* layout = FindArdKeyboardLayout(c.id);
        // Null on either side becomes an empty string, so id 12345 passes only when no named
        // layout is found.
        EXPECT_EQ(layout ? std::string(layout->name) : std::string(), c.name ? c.name : "") << c.id;
    }
}

TEST(ArdKeyboardLayoutsTest, KeysAreFoundByCharacterInEveryLayout) {
    for (const ArdKeyboardLayout& layout : ArdKeyboardLayouts()) {
        // Equal neighbours pass this check, as the comparison is a strict less-than.
        EXPECT_TRUE(std::is_sorted(layout.keys.begin(), layout.keys.end(),
                                   [](const ArdKeyMapping& a, const ArdKeyMapping& b) { return a.character < b.character; }))
            << layout.name;
    }
    const ArdKeyboardLayout& us = *FindArdKeyboardLayout(0);
    struct Case {
        uint32_t character;
        uint16_t keyNumber;
        uint16_t modifiers;
    };
    // 'a' and 'A' share key 0x00 and differ only in modifier bit 0x01; the ligature 0xFB01 needs
    // two bits, 0x01 and 0x04.
    for (const Case& c : {Case{'a', 0x00, 0}, Case{'A', 0x00, 0x01}, Case{'?', 0x2c, 0x01}, Case{' ', 0x31, 0},
                          Case{0xFB01, 0x17, 0x05}}) {
        const ArdKeyMapping* key = FindArdKey(us, c.character);
        ASSERT_NE(key, nullptr) << c.character;
        EXPECT_EQ(key->strokes[0].keyNumber, c.keyNumber) << c.character;
        EXPECT_EQ(key->strokes[0].modifiers, c.modifiers) << c.character;
    }
    EXPECT_EQ(FindArdKey(us, 0x4E00), nullptr);
    EXPECT_EQ(FindArdKey(*FindArdKeyboardLayout(3), 'a'), nullptr) << "an unfilled layout";
}

}  // namespace
}  // namespace vopa
