#include "base/strings/url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace vopa {
namespace {

using ::testing::IsEmpty;
using Items = std::map<std::string, std::string>;

void ExpectEmpty(const Url& url) {
    EXPECT_EQ(url.scheme, "");
    EXPECT_EQ(url.host, "");
    EXPECT_EQ(url.path, "");
    EXPECT_EQ(url.user, "");
    EXPECT_EQ(url.password, "");
    EXPECT_EQ(url.fragment, "");
    EXPECT_EQ(url.port, 0);
    EXPECT_EQ(url.query, "");
    EXPECT_THAT(url.queryItems, IsEmpty());
}

struct ParseCase {
    const char* label;
    std::string text;
    std::string scheme;
    std::string host;
    int32_t port;
    std::string path;
    std::string query;
    std::string fragment;
    std::string user = {};
    std::string password = {};
};
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.label; }

class UrlParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UrlParseTest, SplitsTheTextIntoItsParts) {
    const auto& param = GetParam();
    Url url;
    ASSERT_TRUE(url.Parse(param.text));
    EXPECT_EQ(url.scheme, param.scheme);
    EXPECT_EQ(url.host, param.host);
    EXPECT_EQ(url.port, param.port);
    EXPECT_EQ(url.path, param.path);
    EXPECT_EQ(url.query, param.query);
    EXPECT_EQ(url.fragment, param.fragment);
    EXPECT_EQ(url.user, param.user);
    EXPECT_EQ(url.password, param.password);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlParseTest,
    ::testing::Values(
        ParseCase{"HttpGetsItsDefaultPort", "http://example.com/a/b?x=1#top", "http", "example.com", 80, "/a/b",
                  "x=1", "top"},
        ParseCase{"HttpsGetsItsDefaultPort", "https://example.com", "https", "example.com", 443, "/", "", ""},
        ParseCase{"ExplicitPortIsKept", "https://example.com:8443/p", "https", "example.com", 8443, "/p", "", ""},
        ParseCase{"ExplicitZeroPortIsADefault", "http://example.com:0/", "http", "example.com", 80, "/", "", ""},
        ParseCase{"UpperCaseSchemeIsLowered", "HTTP://example.com/", "http", "example.com", 80, "/", "", ""},
        ParseCase{"OtherSchemeHasNoDefaultPort", "vopa://open?host=pc", "vopa", "open", 0, "/", "host=pc", ""},
        ParseCase{"OwnSchemeWithoutAuthority", "vopa://?host=pc&protocol=rdp", "vopa", "", 0, "/",
                  "host=pc&protocol=rdp", ""},
        ParseCase{"EscapesOfPathQueryAndFragmentStay", "http://h/a%20b?k=%41+b#x%41", "http", "h", 80,
                  "/a%20b", "k=%41+b", "x%41"},
        ParseCase{"CredentialsAreDecoded", "https://u%40corp:p%3Aw@relay.example:3478/", "https",
                  "relay.example", 3478, "/", "", "", "u@corp", "p:w"},
        ParseCase{"Ipv6Host", "http://[::1]:8080/", "http", "[::1]", 8080, "/", "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

class UrlRefusedTest : public ::testing::TestWithParam<std::string> {};

TEST_P(UrlRefusedTest, LeavesEveryPartEmpty) {
    Url url("https://u:p@example.com:99/p?a=1#f");
    ASSERT_EQ(url.QueryValue("a"), "1");
    EXPECT_FALSE(url.Parse(GetParam()));
    ExpectEmpty(url);
    ExpectEmpty(Url(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Texts, UrlRefusedTest,
                         ::testing::Values("", "not a url", "vopa:connect?host=pc", "http://h:65536/"));

TEST(UrlTest, ClearEmptiesEveryPart) {
    Url url("https://u:p@example.com:99/p?a=1#f");
    url.Clear();
    ExpectEmpty(url);
}

TEST(UrlTest, QueryValueOfAMissingKeyIsEmpty) {
    const Url url("vopa://open?host=pc&Host=other&empty=");
    EXPECT_EQ(url.QueryValue("host"), "pc");
    EXPECT_EQ(url.QueryValue("Host"), "other");
    EXPECT_EQ(url.QueryValue("empty"), "");
    EXPECT_EQ(url.QueryValue("HOST"), "");
    EXPECT_EQ(url.QueryValue("missing"), "");
}

struct QueryCase {
    const char* label;
    std::string query;
    Items items;
};
void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.label; }

class UrlQueryItemsTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(UrlQueryItemsTest, GivesTheDecodedItems) {
    Items items;
    Url::QueryItems(GetParam().query, items);
    EXPECT_EQ(items, GetParam().items);
}

TEST_P(UrlQueryItemsTest, ParseFillsTheSameItems) {
    const Url url("vopa://open?" + GetParam().query);
    EXPECT_EQ(url.queryItems, GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlQueryItemsTest,
    ::testing::Values(
        QueryCase{"RepeatedKeyKeepsItsLastValue", "a=1&b=2&a=3", {{"a", "3"}, {"b", "2"}}},
        QueryCase{"PieceWithoutEqualsAddsNothing", "flag&k=v", {{"k", "v"}}},
        QueryCase{"ValueRunsToTheEndOfThePiece", "k=v=w", {{"k", "v=w"}}},
        QueryCase{"EmptyValue", "k=", {{"k", ""}}},
        QueryCase{"EmptyKey", "=v", {{"", "v"}}},
        QueryCase{"EmptyPiecesAreSkipped", "a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
        QueryCase{"KeysAndValuesAreDecoded", "display%20name=Lab+PC&caf%C3%A9=%e2%82%ac",
                  {{"display name", "Lab PC"}, {"caf\xC3\xA9", "\xE2\x82\xAC"}}},
        QueryCase{"EncodedSeparatorsAreData", "k=a%26b%3Dc", {{"k", "a&b=c"}}},
        QueryCase{"IncompleteEscapeAtTheEnd", "k=%4", {{"k", "%4"}}},
        QueryCase{"KeysAreCaseSensitive", "K=1&k=2", {{"K", "1"}, {"k", "2"}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(UrlQueryItemsTest, AddsToTheItemsAlreadyThere) {
    Items items{{"kept", "1"}, {"replaced", "old"}};
    Url::QueryItems("replaced=new&added=2", items);
    EXPECT_EQ(items, (Items{{"added", "2"}, {"kept", "1"}, {"replaced", "new"}}));
}

TEST(UrlQueryItemsTest, ItemsAreInByteOrderOfTheirKeys) {
    Items items;
    Url::QueryItems("b=1&%C3%A9=2&B=3&a=4", items);
    std::string keys;
    for (const auto& [key, value] : items) keys += key + ",";
    EXPECT_EQ(keys, "B,a,b,\xC3\xA9,");
}

struct CodingCase {
    const char* label;
    std::string text;
    std::string result;
};
void PrintTo(const CodingCase& c, std::ostream* out) { *out << c.label; }

class UrlDecodeTest : public ::testing::TestWithParam<CodingCase> {};

TEST_P(UrlDecodeTest, GivesTheExpectedBytes) { EXPECT_EQ(Url::Decode(GetParam().text), GetParam().result); }

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlDecodeTest,
    ::testing::Values(
        CodingCase{"PlusIsASpace", "a+b", "a b"},
        CodingCase{"UpperCaseEscape", "%41%0A", "A\n"},
        CodingCase{"LowerCaseEscape", "%0a%3d", "\n="},
        CodingCase{"MixedCaseUtf8", "%c3%A9", "\xC3\xA9"},
        CodingCase{"EscapedPlusStaysAPlus", "%2B", "+"},
        CodingCase{"EscapedPercentIsNotDecodedAgain", "%2541", "%41"},
        CodingCase{"ZeroByte", "a%00b", std::string("a\0b", 3)},
        CodingCase{"PercentWithOneCharacterLeft", "ab%4", "ab%4"},
        CodingCase{"PercentAtTheEnd", "100%", "100%"},
        CodingCase{"NonHexEscapeStays", "%zz%G1", "%zz%G1"},
        CodingCase{"HalfHexEscapeStays", "%4g", "%4g"},
        CodingCase{"PercentBeforeAnEscape", "%%41", "%A"},
        CodingCase{"InvalidEscapeBeforeAPlus", "%4+", "%4 "},
        CodingCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

class UrlEncodeTest : public ::testing::TestWithParam<CodingCase> {};

TEST_P(UrlEncodeTest, GivesTheExpectedText) { EXPECT_EQ(Url::Encode(GetParam().text), GetParam().result); }

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlEncodeTest,
    ::testing::Values(
        CodingCase{"SpaceIsAPlus", "Lab PC", "Lab+PC"},
        CodingCase{"UnreservedBytesStay", "AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
        CodingCase{"ReservedBytesAreEscaped", "a&b=c/d?e#f+g%h", "a%26b%3Dc%2Fd%3Fe%23f%2Bg%25h"},
        CodingCase{"Utf8BytesAreEscapedOneByOne", "caf\xC3\xA9", "caf%C3%A9"},
        CodingCase{"ThreeByteUtf8", "\xE2\x82\xAC", "%E2%82%AC"},
        CodingCase{"ControlBytes", std::string("\n\t\0", 3), "%0A%09%00"},
        CodingCase{"HighestByte", "\xFF", "%FF"},
        CodingCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(UrlCodingTest, DecodeUndoesEncodeForEveryByte) {
    std::string every;
    for (int byte = 0; byte < 256; ++byte) every.push_back(static_cast<char>(byte));
    const std::string encoded = Url::Encode(every);
    EXPECT_EQ(encoded.find(' '), std::string::npos);
    EXPECT_EQ(Url::Decode(encoded), every);
}

struct ComposeCase {
    const char* label;
    Url url;
    std::string text;
};
void PrintTo(const ComposeCase& c, std::ostream* out) { *out << c.label; }

Url Parts(std::string scheme, std::string host, std::string path, int32_t port) {
    Url url;
    url.scheme = std::move(scheme);
    url.host = std::move(host);
    url.path = std::move(path);
    url.port = port;
    return url;
}

Url WithCredentials(Url url, std::string user, std::string password) {
    url.user = std::move(user);
    url.password = std::move(password);
    return url;
}

Url WithQuery(Url url, std::string query, std::string fragment) {
    url.query = std::move(query);
    url.fragment = std::move(fragment);
    return url;
}

class UrlToStringTest : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(UrlToStringTest, ComposesTheExpectedText) { EXPECT_EQ(GetParam().url.ToString(), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlToStringTest,
    ::testing::Values(
        ComposeCase{"DefaultPortIsLeftOut", Parts("http", "example.com", "/x", 80), "http://example.com/x"},
        ComposeCase{"OtherPortIsWritten", Parts("http", "example.com", "/x", 8080), "http://example.com:8080/x"},
        ComposeCase{"NoPortGivesTheDefault", Parts("https", "example.com", "", 0), "https://example.com:443/"},
        ComposeCase{"OwnSchemeWithQueryAndFragment",
                    WithQuery(Parts("vopa", "open", "", 0), "host=pc&protocol=rdp", "top"),
                    "vopa://open/?host=pc&protocol=rdp#top"},
        ComposeCase{"CredentialsAreEncoded",
                    WithCredentials(Parts("http", "proxy.example", "/", 3128), "u@corp", "p:w"),
                    "http://u%40corp:p%3aw@proxy.example:3128/"},
        ComposeCase{"PasswordWithoutUserIsLeftOut",
                    WithCredentials(Parts("http", "proxy.example", "/", 3128), "", "secret"),
                    "http://proxy.example:3128/"},
        ComposeCase{"NoHostGivesNothing", Parts("vopa", "", "/", 0), ""},
        ComposeCase{"NoSchemeGivesNothing", Parts("", "example.com", "/", 80), ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(UrlTest, ParsingAComposedUrlGivesItsParts) {
    Url url = WithCredentials(Parts("https", "relay.example", "/turn", 5349), "user name", "p@ss");
    url.query = "a=1&b=x%20y";
    const Url parsed(url.ToString());
    EXPECT_EQ(parsed.scheme, "https");
    EXPECT_EQ(parsed.host, "relay.example");
    EXPECT_EQ(parsed.port, 5349);
    EXPECT_EQ(parsed.path, "/turn");
    EXPECT_EQ(parsed.user, "user name");
    EXPECT_EQ(parsed.password, "p@ss");
    EXPECT_EQ(parsed.queryItems, (Items{{"a", "1"}, {"b", "x y"}}));
}

}  // namespace
}  // namespace vopa
