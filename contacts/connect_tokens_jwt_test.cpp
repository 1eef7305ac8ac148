// Tokens as a JWT library outside this code base issues them (Debian's
// python3-jwt), so that the payload decoding is not checked only against
// this code's own idea of base64url.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "contacts/connect_tokens.h"
#include "contacts/token_payload.h"
#include "platform/testing/run_program.h"

namespace vopa {
namespace {

// One HS256 token per line of claims (JSON objects) on standard input.
constexpr char kIssueTokens[] = R"(
import json, sys, jwt
for line in sys.stdin:
    print(jwt.encode(json.loads(line), "test-key", algorithm="HS256"))
)";

// Feeds the script one line of claims per token and reads the tokens back in the same order, so a
// claims text must not contain a line break. A failed run is recorded and gives an empty list;
// callers assert the size before they index into it.
std::vector<std::string> IssueTokens(const std::vector<std::string>& claims) {
    std::string input;
    for (const auto& line : claims) input += line + "\n";
    const auto result = platform::testing::RunProgram({VOPA_SYSTEM_PYTHON3, "-c", kIssueTokens}, input);
    if (!result || result->exitCode != 0) {
        // ASSERT macros need a void function, so the failure is added by hand and followed by a
        // return.
        ADD_FAILURE() << "python3-jwt did not issue the tokens";
        return {};
    }
    std::vector<std::string> tokens;
    std::istringstream lines(result->output);
    for (std::string token; std::getline(lines, token);) tokens.push_back(token);
    EXPECT_EQ(tokens.size(), claims.size());
    return tokens;
}

TEST(ConnectTokensJwtTest, ClaimsOfIssuedTokensDecode) {
    // Payloads of every length the missing padding can have.
    const std::vector<std::string> tokens = IssueTokens({R"({"jti":"a","sub":"s"})", R"({"jti":"ab","sub":"s"})",
                                                         R"({"jti":"abc","sub":"s"})", R"({"jti":"abcd","sub":"ü"})"});
    ASSERT_EQ(tokens.size(), 4u);
    const std::vector<std::string> ids{"a", "ab", "abc", "abcd"};
    std::vector<std::size_t> remainders;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // Cuts out the text between the first and second dot, whose length decides how much
        // padding is missing.
        const std::string payloadPart = tokens[i].substr(tokens[i].find('.') + 1);
        remainders.push_back(payloadPart.substr(0, payloadPart.find('.')).size() % 4);
        EXPECT_EQ(TokenClaim(DecodeTokenPayload(tokens[i]), "jti"), ids[i]) << tokens[i];
    }
    EXPECT_EQ(TokenClaim(DecodeTokenPayload(tokens[3]), "sub"), "ü");
    EXPECT_EQ(remainders, (std::vector<std::size_t>{0, 2, 3, 3}));
}

// The third token shares its "jti" with the first but differs in "n", so only a match by id can
// carry Ann's details over. Bob's entry goes because no new token has "id-2".
TEST(ConnectTokensJwtTest, ApplyTokensMatchesIssuedTokensByTheirJti) {
    const std::vector<std::string> issued = IssueTokens({R"({"jti":"id-1","n":1})", R"({"jti":"id-2","n":1})",
                                                         R"({"jti":"id-1","n":2})", R"({"sub":"no-jti"})"});
    ASSERT_EQ(issued.size(), 4u);
    ConnectTokens tokens({SignedInAccount("a@x", issued[0], "Ann", "L", "u", "T", TimeVal{7, 0}),
                          SignedInAccount("b@x", issued[1], "Bob", "M", "v", "U", TimeVal{8, 0})});

    tokens.ApplyTokens({issued[2], "", issued[3]});

    ASSERT_EQ(tokens.entries().size(), 2u);
    const SignedInAccount& renewed = tokens.entries()[0];
    EXPECT_EQ(renewed, SignedInAccount("a@x", issued[2], "Ann", "L", "u", "T", TimeVal{7, 0}));
    EXPECT_EQ(renewed.id, "id-1");
    const SignedInAccount& fresh = tokens.entries()[1];
    EXPECT_EQ(fresh, SignedInAccount("", issued[3], "", "", "", "", TimeVal{}));
    // The entry made for the unknown token has no e-mail, so the claim is read from it and not
    // from Ann's.
    EXPECT_EQ(tokens.GetSubjectClaim(), "no-jti");
}

}  // namespace
}  // namespace vopa
