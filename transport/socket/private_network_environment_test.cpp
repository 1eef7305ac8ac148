// Every socket test of this binary runs in a network namespace of its own
// with only 127.0.0.1, where a connection attempt that is never answered
// gives up after one retry (seconds, not minutes).
#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/private_network.h"

namespace {

class PrivateNetworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(vopa::platform::testing::EnterPrivateLoopbackNetwork())
            << "the socket tests need a network namespace of their own (run as root)";
        std::ofstream retries("/proc/sys/net/ipv4/tcp_syn_retries");
        retries << 1;
        ASSERT_TRUE(retries.good()) << "cannot shorten the SYN retries of the private network";
    }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PrivateNetworkEnvironment);

}  // namespace
