/*
 * Exercises the account list and the token payload decoding with tokens assembled on the spot.
 * Base64Url and Token turn a JSON text into a three-part token, and Account wraps a token in fixed
 * personal details, so a test spells out only what it is about. Most checks change a list through
 * its public methods and then look at entries() or compare whole lists with ==. The JSON tests
 * also feed the output of ToJson back into FromJson, since the two have to agree on member names,
 * units and bytes.
 */
#include "contacts/connect_tokens.h"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contacts/token_payload.h"

namespace vopa {
namespace {

// Packs three bytes into 24 bits and emits them as four 6-bit characters, highest first. A last
// group of one or two bytes gives two or three characters and no "=", as in tokens: "ab" becomes
// "YWI".
std::string Base64Url(std::string_view bytes) {
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Without the unsigned cast a byte from 0x80 up could be negative and spill ones over the
        // higher bits.
        uint32_t bits = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) bits |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (left > 2) bits |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(bits >> 18) & 63];
        out += kAlphabet[(bits >> 12) & 63];
        if (left > 1) out += kAlphabet[(bits >> 6) & 63];
        if (left > 2) out += kAlphabet[bits & 63];
    }
    return out;
}

// A token with the given JSON payload, as the account service shapes them.
std::string Token(const std::string& payloadJson) {
    // Only the payload varies, so two of these tokens are equal exactly when their payload texts
    // are.
    return Base64Url(R"({"alg":"none"})") + "." + Base64Url(payloadJson) + ".c2ln";
}

SignedInAccount Account(const std::string& email, const std::string& token) {
    return SignedInAccount(email, token, "First", "Last", "https://example.invalid/a.png", "Team", TimeVal{});
}

// Accepts 32 lower-case hex digits with dashes at 8, 13, 18 and 23. The version digit is not
// looked at; the id test checks it separately.
bool LooksLikeUuid(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

TEST(SignedInAccountTest, IdIsTheJtiClaimOrAUuidDerivedFromTheToken) {
    EXPECT_EQ(Account("a@x", Token(R"({"jti":"42"})")).id, "42");
    const auto withoutDot = Account("a@x", "no-dot-here");
    EXPECT_TRUE(LooksLikeUuid(withoutDot.id)) << withoutDot.id;
    EXPECT_EQ(withoutDot.id, Account("b@x", "no-dot-here").id);  // the same token, the same id
    EXPECT_NE(withoutDot.id, Account("a@x", "no-dot-there").id);
    // Index 14 follows eight digits, a dash, four digits and another dash, which is where a UUID
    // keeps its version.
    EXPECT_EQ(withoutDot.id[14], '8');  // a custom (version 8) UUID, not a random one
    // No "jti", a payload that is not an object, and a "jti" that is not plain text all have to
    // fall back to the derived id.
    for (const char* payload : {R"({"sub":"s"})", R"(["jti"])", R"({"jti":{"x":1}})"}) {
        const std::string id = Account("a@x", Token(payload)).id;
        EXPECT_TRUE(LooksLikeUuid(id)) << payload << ": " << id;
    }
    EXPECT_EQ(SignedInAccount().id, "invalid");
}

TEST(TokenPayloadTest, DecodesBase64UrlWithTheMissingPadding) {
    EXPECT_EQ(DecodeBase64Url("-_8"), "\xfb\xff");    // 2 more than a multiple of 4: "=" added
    EXPECT_EQ(DecodeBase64Url("YWI"), "ab");            // 3 more: "=" added
    EXPECT_EQ(DecodeBase64Url("YWJj"), "abc");
    EXPECT_EQ(DecodeBase64Url("YWJjZ"), "");           // 1 more: nothing added, refused
    EXPECT_EQ(DecodeBase64Url("YW*j"), "");
    EXPECT_EQ(DecodeBase64Url("YR=="), "");            // unused bits set
    EXPECT_TRUE(DecodeTokenPayload("single-part").isNull());
    // A payload part that fails to decode gives an empty object, whereas a text without dots gives
    // null.
    const Json::Value unparsable = DecodeTokenPayload("a.YWJjZ.c");
    EXPECT_TRUE(unparsable.isObject() && unparsable.empty());
    EXPECT_EQ(TokenClaim(DecodeTokenPayload(Token("/* note */ {\"sub\":\"s1\"}")), "sub"), "s1");
    // Arrays nested 5000 deep must end in an empty claim, not in an exception or an exhausted
    // stack.
    EXPECT_EQ(TokenClaim(DecodeTokenPayload(Token(std::string(5000, '[') + std::string(5000, ']'))), "sub"), "");
}

TEST(ConnectTokensTest, JsonRoundTripKeepsOrderAndFieldsAndDerivesIdsAgain) {
    SignedInAccount first("a@x", Token(R"({"jti":"id-a"})"), "Ann", "Ä", "u", "T", TimeVal{1700000000, 123456});
    SignedInAccount second("", "opaque", "", "", "", "", TimeVal{});
    const ConnectTokens tokens({first, second});
    const std::string json = tokens.ToJson();

    // Read with jsoncpp directly and not with FromJson, so a wrong member name or unit shared by
    // both directions would still show.
    Json::Value root;
    Json::CharReaderBuilder builder;
    ASSERT_TRUE(std::unique_ptr<Json::CharReader>(builder.newCharReader())
                    ->parse(json.data(), json.data() + json.size(), &root, nullptr));
    ASSERT_TRUE(root.isArray());
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(root[0]["id"].asString(), "id-a");
    // 1700000000 seconds times 1000 plus 123456 / 1000 gives 1700000000123; the last 456
    // microseconds are cut off.
    EXPECT_EQ(root[0]["lastconnect"].asUInt64(), 1700000000123u);
    EXPECT_EQ(root[1]["id"].asString(), second.id);
    // jsoncpp returns member names sorted, so this is alphabetical and not the order ToJson sets
    // them in.
    EXPECT_EQ(root[0].getMemberNames(),
              (std::vector<std::string>{"avatarurl", "email", "firstname", "id", "lastconnect", "lastname",
                                        "teamname", "token"}));

    ConnectTokens read;
    ASSERT_TRUE(read.FromJson(json));
    ASSERT_EQ(read.entries().size(), 2u);
    SignedInAccount expectedFirst = first;
    expectedFirst.lastconnect = TimeVal{1700000000, 123000};  // milliseconds survive, not microseconds
    EXPECT_EQ(read.entries()[0], expectedFirst);
    EXPECT_EQ(read.entries()[1].token, "opaque");
    EXPECT_EQ(read.entries()[1].id, second.id);  // derived from the token again, not read
}

TEST(ConnectTokensTest, EveryByteOfEveryTextSurvivesTheRoundTrip) {
    using namespace std::string_literals;
    // The s suffix keeps texts with a NUL whole, where a plain literal would end at it. "\x8e" and
    // "b" are separate literals because the hex escape would otherwise take in the b as another
    // digit.
    const std::vector<std::string> texts = {
        "\x8e"s, "\x8e" "b"s, "a\xff\xfe"s, "\xc3"s, "\xe2\x82"s, "\xed\xa0\x80"s, "\xf4\x90\x80\x80"s,
        "\xc0\xaf"s, "nul\0inside"s, "\0"s, "\x01\x1f\x7f"s, "\"\\/"s, "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80"s,
    };
    for (const std::string& text : texts) {
        // The same text goes into all six text fields, so one comparison at the end covers each of
        // them.
        const SignedInAccount account(text, text, text, text, text, text, TimeVal{});
        ConnectTokens read;
        ASSERT_TRUE(read.FromJson(ConnectTokens({account}).ToJson())) << testing::PrintToString(text);
        ASSERT_EQ(read.entries().size(), 1u);
        const SignedInAccount& back = read.entries()[0];
        const std::vector<std::string> fields = {back.email, back.token, back.firstname,
                                                 back.lastname, back.avatarurl, back.teamname};
        EXPECT_EQ(fields, std::vector<std::string>(6, text)) << testing::PrintToString(text);
    }
}

TEST(ConnectTokensTest, EscapedTextOfEarlierFilesStillReads) {
    ConnectTokens tokens;
    ASSERT_TRUE(tokens.FromJson(R"([{"token": "\u00e4\u20ac\ud83d\ude00", "email": "\ufffd"}])"));
    ASSERT_EQ(tokens.entries().size(), 1u);
    EXPECT_EQ(tokens.entries()[0].token, "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(tokens.entries()[0].email, "\xef\xbf\xbd");
}

TEST(ConnectTokensTest, FromJsonSkipsNonObjectsAndReadsWrongKindsAsEmpty) {
    ConnectTokens tokens;
    // Of the five elements only the two objects become entries. An array as e-mail reads as empty,
    // and both a negative number and the text "12" read as no time at all.
    ASSERT_TRUE(tokens.FromJson(R"([1, "x", {"email": ["no"], "token": "t", "lastconnect": -5},
                                    {"email": "b@x", "lastconnect": "12"}, null])"));
    ASSERT_EQ(tokens.entries().size(), 2u);
    EXPECT_EQ(tokens.entries()[0].email, "");
    EXPECT_EQ(tokens.entries()[0].token, "t");
    EXPECT_EQ(tokens.entries()[0].lastconnect, TimeVal{});
    EXPECT_EQ(tokens.entries()[1].email, "b@x");
    EXPECT_EQ(tokens.entries()[1].lastconnect, TimeVal{});
}

TEST(ConnectTokensTest, AnEmptyListIsAnEmptyArray) {
    // Starts with an entry so that the empty array is seen to clear the list.
    ConnectTokens tokens({Account("a@x", "t")});
    EXPECT_TRUE(tokens.FromJson(ConnectTokens().ToJson()));
    EXPECT_TRUE(tokens.entries().empty());
}

TEST(ConnectTokensTest, FromJsonOfAnythingButAnArrayKeepsTheList) {
    const ConnectTokens original({Account("a@x", "t")});
    // Covers valid JSON of other kinds, among them a string that merely contains brackets, as well
    // as broken, empty and cut-off text.
    for (const char* text : {"{}", "42", "not json", "", "[1,", "\"[]\""}) {
        ConnectTokens tokens = original;
        EXPECT_FALSE(tokens.FromJson(text)) << text;
        EXPECT_EQ(tokens, original) << text;
    }
}

// The calls build on each other: each one meets the tokens and e-mails the earlier ones left
// behind, so their order matters.
TEST(ConnectTokensTest, AddOrReplaceMatchesTokenFirstThenEmailIgnoringCase) {
    ConnectTokens tokens({Account("Ann@X.org", "t1"), Account("", "t2")});

    tokens.AddOrReplace(Account("ann@x.ORG", "t3"));  // e-mail in other case: token replaced, e-mail kept
    EXPECT_EQ(tokens.entries()[0].email, "Ann@X.org");
    EXPECT_EQ(tokens.entries()[0].token, "t3");

    tokens.AddOrReplace(Account("", "t4"));  // the entry without e-mail gets the token
    EXPECT_EQ(tokens.entries()[1].token, "t4");

    const ConnectTokens before = tokens;
    // The token matches the first entry, and the search ends there before the empty e-mail could
    // match the second and overwrite "t4".
    tokens.AddOrReplace(Account("", "t3"));  // same token, no e-mail: nothing changes
    EXPECT_EQ(tokens, before);

    tokens.AddOrReplace(Account("new@x", "t4"));  // same token: the e-mail is set
    EXPECT_EQ(tokens.entries()[1].email, "new@x");

    // Neither token nor e-mail is known, so the account is appended with all its details.
    tokens.AddOrReplace(Account("c@x", "t5"));
    ASSERT_EQ(tokens.entries().size(), 3u);
    EXPECT_EQ(tokens.entries()[2].firstname, "First");
}

TEST(ConnectTokensTest, ExtractWithEmailSplitsTheListInOrder) {
    ConnectTokens tokens({Account("a@x", "ta"), Account("", "tb"), Account("c@x", "tc")});
    const ConnectTokens extracted = tokens.ExtractWithEmail();
    ASSERT_EQ(extracted.entries().size(), 2u);
    EXPECT_EQ(extracted.entries()[0].email, "a@x");
    EXPECT_EQ(extracted.entries()[1].email, "c@x");
    ASSERT_EQ(tokens.entries().size(), 1u);
    EXPECT_EQ(tokens.entries()[0].token, "tb");
    EXPECT_EQ(extracted.CollectEmails(), (std::vector<std::string>{"a@x", "c@x"}));
    EXPECT_TRUE(tokens.CollectEmails().empty());
}

TEST(ConnectTokensTest, ApplyTokensKeepsDetailsOfKnownIdsAndDropsEmptyTokens) {
    SignedInAccount known("a@x", Token(R"({"jti":"ja"})"), "Ann", "L", "u", "T", TimeVal{5, 0});
    ConnectTokens tokens({known, Account("b@x", Token(R"({"jti":"jb"})"))});
    // The extra "n" makes the token text differ from the old one while the "jti" stays, so a match
    // by token text would fail here.
    const std::string renewed = Token(R"({"jti":"ja","n":2})");
    const std::string unknown = Token(R"({"jti":"jz"})");
    tokens.ApplyTokens({renewed, "", unknown});

    ASSERT_EQ(tokens.entries().size(), 2u);
    EXPECT_EQ(tokens.entries()[0].id, "ja");
    EXPECT_EQ(tokens.entries()[0].token, renewed);
    EXPECT_EQ(tokens.entries()[0].email, "a@x");
    EXPECT_EQ(tokens.entries()[0].firstname, "Ann");
    EXPECT_EQ(tokens.entries()[0].lastconnect, (TimeVal{5, 0}));
    EXPECT_EQ(tokens.entries()[1].id, "jz");
    EXPECT_EQ(tokens.entries()[1].email, "");
    EXPECT_EQ(tokens.entries()[1].firstname, "");
}

// Without a "jti" the id is derived from the token text, so the same token finds its entry again
// even after a save and load. The time is in whole seconds because the JSON keeps only
// milliseconds and the lists are compared in full.
TEST(ConnectTokensTest, ApplyTokensKeepsTheDetailsOfATokenWithoutJti) {
    ConnectTokens tokens({SignedInAccount("a@x", "opaque", "Ann", "L", "u", "T", TimeVal{5, 0})});
    ConnectTokens reloaded;
    ASSERT_TRUE(reloaded.FromJson(tokens.ToJson()));
    reloaded.ApplyTokens({"opaque"});
    EXPECT_EQ(reloaded, tokens);
}

TEST(ConnectTokensTest, SubjectClaimComesFromTheFirstEntryWithoutEmail) {
    // With only an entry that has an e-mail there is no claim to return, even though its token
    // carries one.
    EXPECT_EQ(ConnectTokens({Account("a@x", Token(R"({"sub":"s0"})"))}).GetSubjectClaim(), "");
    const ConnectTokens tokens({Account("a@x", Token(R"({"sub":"s0"})")), Account("", Token(R"({"sub":"s1"})")),
                                Account("", Token(R"({"sub":"s2"})"))});
    EXPECT_EQ(tokens.GetSubjectClaim(), "s1");
}

}  // namespace
}  // namespace vopa
