#include "contacts/parse_json.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vopa {
namespace {

TEST(ParseJsonTest, CommentsAreAllowedAndDropped) {
    const auto parsed = ParseJson("// written by hand\n{\n  \"TypeCode\" : 1, /* RDP */ \"TcpPort\" : 3389\n}\n");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["TypeCode"], Json::Value(1));
    EXPECT_EQ((*parsed)["TcpPort"], Json::Value(3389));
    EXPECT_FALSE(parsed->hasComment(Json::commentBefore));
    EXPECT_FALSE((*parsed)["TcpPort"].hasComment(Json::commentBefore));
    EXPECT_FALSE((*parsed)["TypeCode"].hasComment(Json::commentAfterOnSameLine));
}

TEST(ParseJsonTest, TopLevelValuesOfEveryTypeAreParsed) {
    EXPECT_TRUE(ParseJson("[1, 2]")->isArray());
    EXPECT_TRUE(ParseJson("42")->isInt());
    EXPECT_TRUE(ParseJson("\"text\"")->isString());
    EXPECT_TRUE(ParseJson("null")->isNull());
}

TEST(ParseJsonTest, TextAfterTheFirstValueIsIgnored) {
    const auto parsed = ParseJson("{\"a\" : 1} and then some");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["a"], Json::Value(1));
}

TEST(ParseJsonTest, NumbersKeepTheirKind) {
    const auto parsed = ParseJson(R"({"int" : 30, "real" : 30.0, "exponent" : 3e1, "big" : 4294967296})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["int"].type(), Json::intValue);
    EXPECT_EQ((*parsed)["real"].type(), Json::realValue);
    EXPECT_EQ((*parsed)["exponent"].type(), Json::realValue);
    EXPECT_FALSE((*parsed)["big"].isInt());
}

struct BadCase {
    const char* label;
    std::string text;
};
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.label; }

class ParseJsonRefusedTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(ParseJsonRefusedTest, GivesNothing) { EXPECT_FALSE(ParseJson(GetParam().text).has_value()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseJsonRefusedTest,
    ::testing::Values(BadCase{"Empty", ""}, BadCase{"NotJson", "Computer - Lab PC"},
                      BadCase{"CutOff", "{\n   \"AudioPlaybackCode\" : 2,\n   \"Change"},
                      BadCase{"TrailingComma", "{\"a\" : 1,}"}, BadCase{"SingleQuotes", "{'a' : 1}"},
                      BadCase{"UnclosedComment", "{\"a\" : 1 /* never closed"},
                      BadCase{"DeepNesting", std::string(100000, '[')},
                      BadCase{"DeepObjectNesting", [] {
                                  std::string text;
                                  for (int i = 0; i < 5000; ++i) text += "{\"a\":";
                                  return text;
                              }()}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vopa
