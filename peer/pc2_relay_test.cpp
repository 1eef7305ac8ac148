// A connection that may only use a TURN relay, configured the way the
// rtcv2 connection configures the library, through coturn on 127.0.0.1
// with long-term credentials.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/logging/logger.h"
#include "peer/pc2_configuration.h"
#include "platform/testing/line_process.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/xrtc_peer.h"

namespace vopa {
namespace {

using platform::testing::XrtcChannelEnd;
using platform::testing::XrtcEvents;
using platform::testing::XrtcHandle;
using platform::testing::XrtcPeer;

constexpr int32_t kRelayOnly = 1;  // libwebrtc's kRelay, as the server passes it

// A UDP port on 127.0.0.1 that is free right now.
int FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class Pc2RelayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE); }

    void SetUp() override {
        turn = std::make_unique<platform::testing::LineProcess>(std::vector<std::string>{
            "/usr/bin/turnserver", "-n", "--listening-ip=127.0.0.1", "--relay-ip=127.0.0.1",
            "--listening-port=" + std::to_string(port), "--lt-cred-mech", "--user=vopa:relay-secret",
            "--realm=vopa.test", "--allow-loopback-peers", "--no-cli", "--no-tls", "--no-dtls",
            "--log-file=stdout", "--simple-log", "--pidfile=" + state.Child("pid"), "--userdb=" + state.Child("db"),
            "--min-port=" + std::to_string(port + 1), "--max-port=" + std::to_string(port + 200)});
        ASSERT_TRUE(turn->started()) << "coturn (turnserver) is missing";
        for (;;) {
            const auto line = turn->ReadLine(std::chrono::seconds(10));
            ASSERT_TRUE(line) << "coturn did not start";
            if (line->find("Total General servers") != std::string::npos) break;
        }
    }

    void TearDown() override {
        if (turn) turn->Terminate();
    }

    // The record as the rtcv2 connection writes it, with one relay.
    std::function<void(XRTC_RTCConfiguration&)> RelayOnly(const std::string& password) {
        auto configuration = std::make_shared<xrtc::RTCConfiguration>();
        pc2::AddIceServers(*configuration,
                           {{"turn:127.0.0.1:" + std::to_string(port) + "?transport=udp", "vopa", password, ""}});
        pc2::WriteConnectionSettings(log, configuration->record(), kRelayOnly, 0, 0, rtc::ProxyInfo());
        configurations.push_back(configuration);
        return [configuration](XRTC_RTCConfiguration& record) {
            record = configuration->record();
            record.networks = XRTC_NETWORKS_LOOPBACK;
        };
    }

    const int port = FreeUdpPort();
    platform::testing::ScopedTempDir state;
    std::unique_ptr<platform::testing::LineProcess> turn;
    std::shared_ptr<LogComponent> log = Logger::Instance()->GetComponent("pc2");
    std::vector<std::shared_ptr<xrtc::RTCConfiguration>> configurations;
    XrtcEvents events;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
};

TEST_F(Pc2RelayTest, ConnectsThroughTheRelayOnly) {
    XrtcPeer caller(factory.get(), events, RelayOnly("relay-secret"));
    XrtcPeer callee(factory.get(), events, RelayOnly("relay-secret"));
    XrtcHandle<XRTC_DataChannelOpaque> channel = caller.CreateDataChannel("rtc");
    ASSERT_EQ(platform::testing::ConnectXrtcPeers(caller, callee, events), "");
    for (XrtcPeer* peer : {&caller, &callee}) {
        const auto candidates = peer->AllCandidates();
        ASSERT_FALSE(candidates.empty());
        for (const auto& candidate : candidates) EXPECT_STREQ(candidate.record.type, "relay") << candidate.line;
    }
    XrtcChannelEnd sender(std::move(channel), events);
    XrtcChannelEnd receiver(callee.WaitForRemoteChannel(), events);
    ASSERT_TRUE(sender.WaitForState(XRTC_DATA_CHANNEL_OPEN));
    ASSERT_EQ(sender.Send({'r', 'e', 'l', 'a', 'y'}, 5, 1 << 20), "");
    ASSERT_TRUE(receiver.WaitForReceived(5));
    EXPECT_EQ(receiver.TakeReceived(), (std::vector<uint8_t>{'r', 'e', 'l', 'a', 'y'}));
}

}  // namespace
}  // namespace vopa
