/*
 * Runs RedactSecrets over a table of log lines and compares each whole result, so text around a
 * secret must survive unchanged. The table mixes password and fingerprint markers, candidate text,
 * and lines that have nothing to hide.
 */
#include "platform/rtc/log_redaction.h"

#include <gtest/gtest.h>

namespace vopa::platform {
namespace {

struct RedactionCase {
    const char* line;
    const char* redacted;
};

class LogRedactionTest : public ::testing::TestWithParam<RedactionCase> {};

TEST_P(LogRedactionTest, HidesDescriptionSecrets) {
    EXPECT_EQ(RedactSecrets(GetParam().line), GetParam().redacted);
}

// In the IPv6 case three fields, 2, 10 and 0, are counted back from the closing bracket, and the
// one before them, "secret", is replaced, whatever colons the address holds. "Cand[a:b:c]" has too
// few fields and stays. A marker followed only by spaces gains no placeholder.
INSTANTIATE_TEST_SUITE_P(
    Lines, LogRedactionTest,
    ::testing::Values(
        RedactionCase{"Set ICE ufrag: LwZL pwd: d1tn863m0qUNBetTtm8j3ATN on transport 0",
                      "Set ICE ufrag: LwZL pwd: [redacted] on transport 0"},
        RedactionCase{"Failed to parse: \"a=ice-pwd:d1tn863m0qUNBetTtm8j3ATN\". Reason: x",
                      "Failed to parse: \"a=ice-pwd:[redacted]\". Reason: x"},
        RedactionCase{"a=fingerprint:sha-256 AB:CD:EF", "a=fingerprint:[redacted]"},
        RedactionCase{"ufrag=abc pwd=secret next", "ufrag=abc pwd=[redacted] next"},
        RedactionCase{"pwd: one pwd: two", "pwd: [redacted] pwd: [redacted]"},
        RedactionCase{"ends with pwd: ", "ends with pwd: "},
        RedactionCase{"Gathered candidate: Cand[:2597687313:1:udp:2122260223:127.0.0.x:34148:local::0:uF27:"
                      "fh+M5HFqpQe+j8RlZ9nnopP7:1:0:0]",
                      "Gathered candidate: Cand[:2597687313:1:udp:2122260223:127.0.0.x:34148:local::0:uF27:"
                      "[redacted]:1:0:0]"},
        RedactionCase{"Cand[:1:1:udp:1:[fd00::x]:5000:local:[::]:0:user:secret:2:10:0] and Cand[a:b:c]",
                      "Cand[:1:1:udp:1:[fd00::x]:5000:local:[::]:0:user:[redacted]:2:10:0] and Cand[a:b:c]"},
        RedactionCase{"Connection state changed to connected", "Connection state changed to connected"}));

}  // namespace
}  // namespace vopa::platform
