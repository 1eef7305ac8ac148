/*
 * Checks the pump choice against a table of code pairs, each run as a test of its own.
 */
#include "base/pump/message_pump_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace vopa {
namespace {

struct KindCase {
    const char* label;
    int32_t protocol;
    int32_t connection;
    MessagePumpKind expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the label instead of the struct's
// bytes.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.label; }

class MessagePumpKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(MessagePumpKindTest, FollowsProtocolAndConnection) {
    EXPECT_EQ(ChooseMessagePumpKind(GetParam().protocol, GetParam().connection), GetParam().expected);
}

// Connection 1 is paired with protocols 1 and 3 as well, so a choice that looked at the connection
// before the protocol would fail here. Labels become test names: keep them unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Choice, MessagePumpKindTest,
                         ::testing::Values(KindCase{"CorranCloud", 2, 1, MessagePumpKind::Rtc},
                                           KindCase{"CorranNotChosen", 2, 2, MessagePumpKind::RtcWithLibevent},
                                           KindCase{"CorranDirect", 2, 0, MessagePumpKind::RtcWithLibevent},
                                           KindCase{"RdpDirect", 0, 0, MessagePumpKind::Libevent},
                                           KindCase{"VncDirect", 1, 0, MessagePumpKind::Libevent},
                                           KindCase{"VncCloud", 1, 1, MessagePumpKind::Libevent},
                                           KindCase{"UnknownProtocol", 3, 1, MessagePumpKind::Libevent}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vopa
