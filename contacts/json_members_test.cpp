/*
 * Checks the typed member reads and the cursor against JSON text run through the real parser. A
 * table of single values goes through each typed read at once, so a value taken by one read is
 * also shown to be refused by the others. Separate tests cover exact names, values that are not
 * objects, and string lists. The last test holds the cursor to the plain lookup, which serves as
 * the reference answer.
 */
#include "contacts/json_members.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/strings/parse_json.h"
#include "contacts/case_insensitive_less.h"

namespace vopa {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

// The object {"m" : <member>} as the reader gives it.
Json::Value WithMember(const std::string& member) {
    auto parsed = ParseJson("{\"m\" : " + member + "}");
    EXPECT_TRUE(parsed.has_value()) << member;
    // A failed parse has already been reported, and the null value returned then has no members,
    // so the caller's reads come back empty instead of touching an empty optional.
    return parsed.value_or(Json::Value());
}

// One JSON value and what each read must make of it; an empty optional means that the read has to
// refuse it.
struct MemberCase {
    const char* label;
    std::string member;
    std::optional<bool> asBool;
    std::optional<int32_t> asInt;
    std::optional<double> asDouble;
    std::optional<std::string> asString;
    std::optional<int32_t> asTypeCode;
};
// GoogleTest finds this by argument lookup and prints the label in place of the raw bytes of the
// struct.
void PrintTo(const MemberCase& c, std::ostream* out) { *out << c.label; }

class JsonMembersTest : public ::testing::TestWithParam<MemberCase> {};

TEST_P(JsonMembersTest, TakesOnlyTheMatchingType) {
    const auto& param = GetParam();
    const Json::Value object = WithMember(param.member);
    EXPECT_EQ(BoolMember(object, "m"), param.asBool);
    EXPECT_EQ(IntMember(object, "m"), param.asInt);
    EXPECT_EQ(DoubleMember(object, "m"), param.asDouble);
    EXPECT_EQ(StringMember(object, "m"), param.asString);
    Json::Value typed(Json::objectValue);
    // TypeCodeMember() looks under one fixed name, so the parsed value is put there in a fresh
    // object.
    typed["TypeCode"] = object["m"];
    EXPECT_EQ(TypeCodeMember(typed), param.asTypeCode);
}

constexpr std::nullopt_t kNo = std::nullopt;

// The integer cases sit on both sides of the 32-bit limits: 2147483647 is taken and 2147483648 is
// not. 30, 30.0 and 3e1 are equal as numbers, yet only the first is an integer to IntMember() and
// only the other two are reals to DoubleMember(), while the type code takes all three. Labels
// become part of the test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonMembersTest,
    ::testing::Values(
        MemberCase{"True", "true", true, kNo, kNo, kNo, kNo},
        MemberCase{"False", "false", false, kNo, kNo, kNo, kNo},
        MemberCase{"Integer", "30", kNo, 30, kNo, kNo, 30},
        MemberCase{"NegativeInteger", "-2147483648", kNo, INT32_MIN, kNo, kNo, INT32_MIN},
        MemberCase{"LargestInteger", "2147483647", kNo, INT32_MAX, kNo, kNo, INT32_MAX},
        MemberCase{"IntegerTooLarge", "2147483648", kNo, kNo, kNo, kNo, kNo},
        MemberCase{"IntegerTooSmall", "-2147483649", kNo, kNo, kNo, kNo, kNo},
        MemberCase{"HugeInteger", "18446744073709551615", kNo, kNo, kNo, kNo, kNo},
        MemberCase{"RealWithoutFraction", "30.0", kNo, kNo, 30.0, kNo, 30},
        MemberCase{"Real", "29.970", kNo, kNo, 29.97, kNo, kNo},
        MemberCase{"Exponent", "3e1", kNo, kNo, 30.0, kNo, 30},
        MemberCase{"String", "\"1\"", kNo, kNo, kNo, "1", kNo},
        MemberCase{"EmptyString", "\"\"", kNo, kNo, kNo, "", kNo},
        MemberCase{"Null", "null", kNo, kNo, kNo, kNo, kNo},
        MemberCase{"Array", "[1]", kNo, kNo, kNo, kNo, kNo},
        MemberCase{"Object", "{\"m\" : 1}", kNo, kNo, kNo, kNo, kNo}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(JsonMembersTest, NamesAreExactAndCaseSensitive) {
    // Two names that differ only in case are separate members, and the differing values show which
    // one was found.
    const Json::Value object = *ParseJson(R"({"TcpPort" : 3389, "tcpport" : 1})");
    EXPECT_THAT(IntMember(object, "TcpPort"), Optional(3389));
    EXPECT_THAT(IntMember(object, "tcpport"), Optional(1));
    EXPECT_EQ(IntMember(object, "TCPPORT"), std::nullopt);
    EXPECT_EQ(IntMember(object, "TcpPort "), std::nullopt);
}

TEST(JsonMembersTest, AValueThatIsNotAnObjectHasNoMembers) {
    // The string case holds the very name asked for, which must not count as having such a member.
    for (const char* text : {"[1, 2]", "42", "\"TypeCode\"", "null"}) {
        const Json::Value value = *ParseJson(text);
        EXPECT_EQ(IntMember(value, "TypeCode"), std::nullopt) << text;
        EXPECT_EQ(TypeCodeMember(value), std::nullopt) << text;
        // A missing member reads as an empty list here, unlike the number reads above, which give
        // nothing.
        EXPECT_THAT(StringListMember(value, "Tags"), Optional(IsEmpty())) << text;
    }
}

TEST(JsonMembersTest, AStringListTakesTheStringsOfAnArray) {
    // The number, the null and the nested array drop out, while the repeated "lab" stays, so the
    // list is not made unique. The escape arrives as the two UTF-8 bytes of the letter.
    EXPECT_THAT(StringListMember(WithMember(R"(["lab", 1, null, "b\u00fcro", ["x"], "lab"])"), "m"),
                Optional(ElementsAre("lab", "b\xC3\xBCro", "lab")));
    EXPECT_THAT(StringListMember(WithMember("[]"), "m"), Optional(IsEmpty()));
    EXPECT_THAT(StringListMember(WithMember("null"), "m"), Optional(IsEmpty()));
    EXPECT_THAT(StringListMember(WithMember("1"), "absent"), Optional(IsEmpty()));
    EXPECT_EQ(StringListMember(WithMember("\"lab\""), "m"), std::nullopt);
    EXPECT_EQ(StringListMember(WithMember("{}"), "m"), std::nullopt);
}

// Names asked in any order, near the members' own or far from it, find
// what a lookup of each finds.
TEST(JsonMembersTest, ACursorFindsWhatALookupFindsInAnyOrderOfAsking) {
    // The empty name sorts first. The name beginning with byte 0xC3 sorts last only when bytes
    // compare as unsigned, which the cursor's order has to share with the object's.
    const Json::Value object = *ParseJson(
        R"({"UseVirtualMonitors" : 1, "UsernameCode" : 2, "TcpPort" : 3, "tcpport" : 4, "Tags" : 5,)"
        R"( "" : 6, "a" : 7, "UniqueId" : 8, "\u00fc" : 9})");
    std::vector<std::string> names = object.getMemberNames();
    // Some absent names are near misses: "Use" and "UseV" are prefixes of a real name, and
    // "TCPPORT" differs only in case.
    for (const char* absent : {"TCPPORT", "Absent", "b", "UseV", "zz", "Use"}) names.emplace_back(absent);
    // Ignoring case puts "tcpport" beside "TcpPort", while the object keeps it behind the
    // upper-case names, so this order parts from the cursor's in places.
    std::sort(names.begin(), names.end(), CaseInsensitiveLess());
    std::vector<std::vector<std::string>> orders{names, std::vector<std::string>(names.rbegin(), names.rend())};
    std::sort(names.begin(), names.end());
    orders.push_back(names);
    // A fixed seed keeps a failing order repeatable from run to run.
    std::mt19937 random(7);
    for (int i = 0; i < 20; ++i) {
        std::shuffle(names.begin(), names.end(), random);
        orders.push_back(names);
    }
    for (const auto& order : orders) {
        // Position and the passed-over flag last as long as the cursor, so each order needs a new
        // one.
        MemberCursor cursor(object);
        for (const std::string& name : order) {
            // The pointers are compared, so the cursor must reach the same member and not just an
            // equal value.
            EXPECT_EQ(cursor.Find(name), FindMember(object, name)) << name << " in order of " << order.front();
        }
    }
    for (const char* text : {"[1, 2]", "null", "{}"}) {
        const Json::Value value = *ParseJson(text);
        EXPECT_EQ(MemberCursor(value).Find("TcpPort"), nullptr) << text;
    }
}

}  // namespace
}  // namespace vopa
