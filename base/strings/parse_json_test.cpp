/*
 * Pins down what the lenient parser accepts, what it refuses and what it reports. Single tests
 * cover comments, root types, trailing text and number kinds; tables then cover refused texts and
 * the differences between the two syntaxes. The error tests run once for each syntax, because each
 * reader produces its own messages.
 */
#include "base/strings/parse_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vopa {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ParseJsonTest, CommentsAreAllowedAndDropped) {
    // Has a comment before the root, and one between two members that a collecting reader could
    // attach to either neighbour.
    const auto parsed = ParseJson("// written by hand\n{\n  \"TypeCode\" : 1, /* RDP */ \"TcpPort\" : 3389\n}\n");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["TypeCode"], Json::Value(1));
    EXPECT_EQ((*parsed)["TcpPort"], Json::Value(3389));
    EXPECT_FALSE(parsed->hasComment(Json::commentBefore));
    EXPECT_FALSE((*parsed)["TcpPort"].hasComment(Json::commentBefore));
    EXPECT_FALSE((*parsed)["TypeCode"].hasComment(Json::commentAfterOnSameLine));
}

// The root need not be an object or array; a bare null is a successful parse holding a null value,
// not an empty optional.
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

// A fraction or exponent makes a number real even when its value is whole, as with 30.0 and 3e1.
// 4294967296 is 2^32, too large for a 32-bit int, so isInt() is false.
TEST(ParseJsonTest, NumbersKeepTheirKind) {
    const auto parsed = ParseJson(R"({"int" : 30, "real" : 30.0, "exponent" : 3e1, "big" : 4294967296})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["int"].type(), Json::intValue);
    EXPECT_EQ((*parsed)["real"].type(), Json::realValue);
    EXPECT_EQ((*parsed)["exponent"].type(), Json::realValue);
    EXPECT_FALSE((*parsed)["big"].isInt());
}

// A text that the default syntax must refuse.
struct BadCase {
    const char* label;
    std::string text;
};
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.label; }

class ParseJsonRefusedTest : public ::testing::TestWithParam<BadCase> {};

// Passes no syntax, so these rows run against JsonSyntax::Classic.
TEST_P(ParseJsonRefusedTest, GivesNothing) { EXPECT_FALSE(ParseJson(GetParam().text).has_value()); }

// The nesting rows open far more levels than the stack limit allows, once with arrays and once
// with objects, and expect an empty result rather than an escaping exception.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseJsonRefusedTest,
    ::testing::Values(BadCase{"Empty", ""}, BadCase{"NotJson", "Computer - Lab PC"},
                      BadCase{"CutOff", "{\n   \"AudioPlaybackCode\" : 2,\n   \"Change"},
                      BadCase{"TrailingComma", "{\"a\" : 1,}"}, BadCase{"SingleQuotes", "{'a' : 1}"},
                      BadCase{"UnclosedComment", "{\"a\" : 1 /* never closed"},
                      BadCase{"DeepNesting", std::string(100000, '[')},
                      BadCase{"DeepObjectNesting", [] {
                                  std::string text;
                                  // Each round opens an object as the value of the previous one's
                                  // member "a", giving 5000 levels.
                                  for (int i = 0; i < 5000; ++i) text += "{\"a\":";
                                  return text;
                              }()}),
    [](const auto& info) { return std::string(info.param.label); });

// One text with the outcome expected under each syntax, so a row shows directly where the two
// differ.
struct SyntaxCase {
    const char* label;
    std::string text;
    bool classic;  // parsed as JsonSyntax::Classic
    bool relaxed;  // parsed as JsonSyntax::Relaxed
};
void PrintTo(const SyntaxCase& c, std::ostream* out) { *out << c.label; }

class ParseJsonSyntaxTest : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(ParseJsonSyntaxTest, EachSyntaxTakesItsOwnTexts) {
    EXPECT_EQ(ParseJson(GetParam().text, JsonSyntax::Classic).has_value(), GetParam().classic);
    EXPECT_EQ(ParseJson(GetParam().text, JsonSyntax::Relaxed).has_value(), GetParam().relaxed);
}

// The labels become test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseJsonSyntaxTest,
    ::testing::Values(SyntaxCase{"Comments", "[1, /* two */ 2] // end", true, true},
                      SyntaxCase{"TextAfterTheValue", "{\"a\" : 1} and then some", true, true},
                      SyntaxCase{"TrailingCommaInObject", "{\"a\" : 1,}", false, true},
                      SyntaxCase{"TrailingCommaInArray", "[1, 2,]", false, true},
                      SyntaxCase{"ByteOrderMark", "\xEF\xBB\xBF{\"a\" : 1}", false, true},
                      SyntaxCase{"PlusBeforeNumber", "{\"a\" : +1}", false, true},
                      SyntaxCase{"SingleQuotes", "{'a' : 1}", false, false},
                      SyntaxCase{"DeepNesting", std::string(5000, '['), false, false}),
    [](const auto& info) { return std::string(info.param.label); });

// Takes the syntax itself as the parameter.
class ParseJsonErrorsTest : public ::testing::TestWithParam<JsonSyntax> {};

TEST_P(ParseJsonErrorsTest, SayWhereTheTextWentWrong) {
    std::string errors;
    // In the second line two spaces, {, "a", a space, a colon and a space fill columns 1 to 9, so
    // the unexpected } stands at column 10.
    EXPECT_FALSE(ParseJson("[\n  {\"a\" : }", GetParam(), &errors).has_value());
    EXPECT_THAT(errors, StartsWith("* Line 2, Column 10"));
}

TEST_P(ParseJsonErrorsTest, SayThatTheTextNestsTooDeeply) {
    std::string errors;
    EXPECT_FALSE(ParseJson(std::string(5000, '['), GetParam(), &errors).has_value());
    // The message comes from the caught exception here, not from the reader's own error list.
    EXPECT_THAT(errors, HasSubstr("stackLimit"));
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, ParseJsonErrorsTest, ::testing::Values(JsonSyntax::Classic, JsonSyntax::Relaxed),
                         [](const auto& info) { return info.param == JsonSyntax::Classic ? "Classic" : "Relaxed"; });

}  // namespace
}  // namespace vopa
