// A cloud session whose only way to the host is a TURN relay. In a network
// of its own, the client's candidates are on an adapter of 10.88.0.0/24
// that may not reach 127.0.0.1, where the host and the service are; coturn
// listens on that adapter and relays from 127.0.0.1.

#include <gtest/gtest.h>

#include "e2e/cloud_session_fixture.h"
#include "e2e/corran_session_fixture.h"
#include "platform/testing/private_network.h"
#include "platform/testing/run_program.h"
#include "platform/testing/turn_server.h"

namespace vopa::e2e {
namespace {

constexpr char kClientAddress[] = "10.88.0.1";
constexpr char kRelayAddress[] = "10.88.0.2";

bool Run(const std::vector<std::string>& args) {
    const auto result = platform::testing::RunProgram(args);
    return result && result->exitCode == 0;
}

class RelayOnlyNetworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(platform::testing::EnterPrivateLoopbackNetwork())
            << "the relay test needs a network namespace of its own (run as root)";
        ASSERT_TRUE(Run({"ip", "link", "add", "e2e0", "type", "veth", "peer", "name", "e2e0p"}))
            << "ip (iproute2) and veth are needed";
        for (const char* address : {kClientAddress, kRelayAddress})
            ASSERT_TRUE(Run({"ip", "addr", "add", std::string(address) + "/24", "dev", "e2e0"}));
        for (const char* link : {"e2e0", "e2e0p"}) ASSERT_TRUE(Run({"ip", "link", "set", link, "up"}));
        // The local table's rule moves behind the two that part the
        // adapter from 127.0.0.1.
        ASSERT_TRUE(Run({"ip", "rule", "add", "pref", "100", "lookup", "local"}));
        ASSERT_TRUE(Run({"ip", "rule", "del", "pref", "0"}));
        ASSERT_TRUE(Run({"ip", "rule", "add", "pref", "10", "from", "10.88.0.0/24", "to", "127.0.0.0/8", "unreachable"}));
        ASSERT_TRUE(Run({"ip", "rule", "add", "pref", "11", "from", "127.0.0.0/8", "to", "10.88.0.0/24", "unreachable"}));
    }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new RelayOnlyNetworkEnvironment);

// Made before the service, which announces it.
struct WithTurnServer {
    platform::testing::TurnServer turn{kRelayAddress};
};

class RelaySessionTest : public WithTurnServer, public CorranSessionTest<CloudSessionTest> {
protected:
    RelaySessionTest()
        : CorranSessionTest<CloudSessionTest>({"--ice-server", turn.url() + "|" + platform::testing::TurnServer::kUser + "|" +
                                                platform::testing::TurnServer::kPassword}) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CorranSessionTest<CloudSessionTest>::SetUp());
        ASSERT_TRUE(turn.started()) << "coturn (turnserver) is missing";
        ASSERT_TRUE(turn.WaitUntilServing()) << "coturn did not start";
    }
};

TEST_F(RelaySessionTest, TheDesktopComesThroughTheRelay) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({}));
    EXPECT_TRUE(turn.WaitForLog("CHANNEL_BIND processed, success")) << "a channel to the host through the relay";
    ASSERT_NO_FATAL_FAILURE(ExpectColourBars());
}

}  // namespace
}  // namespace vopa::e2e
