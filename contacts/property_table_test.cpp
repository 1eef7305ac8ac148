#include "contacts/property_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vopa {
namespace {

using Table = PropertyTable<int>;

std::vector<std::string> KeysOf(const Table& table) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : table) keys.emplace_back(key);
    return keys;
}

TEST(PropertyTableTest, KeysAreOrderedAndFoundInAnyCaseWithTheirFirstSpelling) {
    Table table;
    for (const char* key : {"TcpPort", "audio", "Zoom", "tcpport", "Bar"}) {
        if (int* added = table.Add(key)) *added = static_cast<int>(table.size());
    }
    EXPECT_EQ(KeysOf(table), (std::vector<std::string>{"audio", "Bar", "TcpPort", "Zoom"}));
    ASSERT_NE(table.find("TCPPORT"), table.end());
    EXPECT_EQ(table.find("TCPPORT")->first, "TcpPort");
    EXPECT_EQ(table.find("tcpPort")->second, 1);
    EXPECT_EQ(table.count("ZOOM"), 1u);
    EXPECT_EQ(table.find("Zoo"), table.end());
    EXPECT_EQ(table.find(""), table.end());
}

TEST(PropertyTableTest, ACopyAddsAloneAndOutlivesTheTableItCameFrom) {
    auto original = std::make_unique<Table>();
    for (const char* key : {"UniqueId", "DisplayName", "ResolutionWidth"}) *original->Add(key) = 7;
    Table copy = *original;
    Table second = *original;
    *copy.Add("ExtraOfTheCopy") = 1;
    copy.find("uniqueid")->second = 9;
    EXPECT_EQ(original->size(), 3u);
    EXPECT_EQ(original->find("ExtraOfTheCopy"), original->end());
    EXPECT_EQ(original->find("UniqueId")->second, 7);

    original.reset();
    EXPECT_EQ(KeysOf(copy), (std::vector<std::string>{"DisplayName", "ExtraOfTheCopy", "ResolutionWidth", "UniqueId"}));
    EXPECT_EQ(KeysOf(second), (std::vector<std::string>{"DisplayName", "ResolutionWidth", "UniqueId"}));
    // The last one sharing the spellings adds to them in place.
    *second.Add("Later") = 2;
    EXPECT_EQ(second.find("later")->first, "Later");
    EXPECT_EQ(copy.find("later"), copy.end());
}

}  // namespace
}  // namespace vopa
