// A local TCP client reaches a local TCP server of another device through
// the real peer-connection servers of both: the loopback endpoint of one
// opens an rtcv1 tunnel, the other serves it from its tunnel target.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/logging/logger.h"
#include "peer/testing/signalled_servers.h"
#include "platform/testing/wait_for.h"
#include "rtc_base/logging.h"
#include "transport/testing/local_server.h"
#include "transport/testing/loopback_listener.h"
#include "transport/tunnel/server_tunnel_opener.h"
#include "transport/tunnel/socket_to_tunnel.h"
#include "transport/tunnel/tunnel_to_socket.h"

namespace vopa {
namespace {

using namespace std::chrono_literals;
using platform::testing::WaitFor;
using transport::testing::ConnectLoopback;
using transport::testing::LocalServer;
using transport::testing::LoopbackListener;
using transport::testing::ReadBytes;
using transport::testing::WriteAll;

std::string Pattern(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * seed + i / 257);
    return bytes;
}

class TunnelThroughServersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { rtc::LogMessage::LogToDebug(rtc::LS_NONE); }

    void TearDown() override {
        // Both connections end once the tunnel closed; the endpoint goes on
        // its own thread.
        EXPECT_TRUE(WaitFor([&] { return ConnectionCount() == 0; }, 30s));
        servers_.a.On([&] {
            endpoint_.reset();
            opener_.reset();
        });
    }

    size_t ConnectionCount() { return servers_.a.server->ConnectionCount() + servers_.b.server->ConnectionCount(); }

    // b serves `servers`; a's loopback endpoint tunnels `label` to b. The port a listens on.
    uint16_t Listen(std::vector<ConnectServerInfo> servers, const std::string& label) {
        servers_.b.On([&] {
            servers_.b.server->SetTunnelTarget(std::make_unique<TunnelToSocket>(log_, std::move(servers)));
        });
        return servers_.a.On([&] {
            opener_ = std::make_unique<ServerTunnelOpener>(*servers_.a.server);
            endpoint_ = std::make_unique<SocketToTunnel>(log_, *opener_);
            return endpoint_->Listen("b", label) ? static_cast<uint16_t>(endpoint_->LocalAddress().port()) : 0;
        });
    }

    std::shared_ptr<LogComponent> log_ = Logger::Instance()->GetComponent("test");
    testing::SignalledServers servers_{log_};
    std::unique_ptr<ServerTunnelOpener> opener_;
    std::unique_ptr<SocketToTunnel> endpoint_;
};

TEST_F(TunnelThroughServersTest, BytesGoBothWaysAndTheClientsCloseReachesTheServer) {
    LoopbackListener local;
    const uint16_t port = Listen({LocalServer("rdp", local.port())}, "rdp");
    ASSERT_NE(port, 0);
    const int client = ConnectLoopback(port);
    ASSERT_GE(client, 0);
    // Sent before the tunnel is up: relayed once it is.
    ASSERT_TRUE(WriteAll(client, "hello"));
    const int served = local.Accept(30s);
    ASSERT_GE(served, 0) << "the tunnel never reached the local server";
    EXPECT_EQ(ReadBytes(served, 5, 30s), "hello");

    // Both ways at once, more than a relay buffer each.
    const std::string there = Pattern(1 << 20, 13);
    const std::string back = Pattern(1 << 20, 7);
    bool wroteThere = false;
    bool wroteBack = false;
    std::thread writers([&] {
        std::thread writeBack([&] { wroteBack = WriteAll(served, back); });
        wroteThere = WriteAll(client, there);
        writeBack.join();
    });
    const std::string arrivedBack = ReadBytes(client, back.size(), 60s);
    const std::string arrivedThere = ReadBytes(served, there.size(), 60s);
    writers.join();
    EXPECT_TRUE(wroteThere && wroteBack);
    EXPECT_TRUE(arrivedThere == there) << arrivedThere.size();
    EXPECT_TRUE(arrivedBack == back) << arrivedBack.size();

    // The client's close ends the tunnel and with it the server's connection.
    close(client);
    EXPECT_EQ(ReadBytes(served, 1, 30s), "");
}

TEST_F(TunnelThroughServersTest, TheLabelTunnelReachesTheFirstLocalServerAndTheServersCloseTheClient) {
    LoopbackListener first;
    LoopbackListener second;
    const uint16_t port = Listen({LocalServer("vnc", first.port()), LocalServer("tunnel", second.port())}, "tunnel");
    ASSERT_NE(port, 0);
    const int client = ConnectLoopback(port);
    ASSERT_GE(client, 0);
    const int served = first.Accept(30s);
    ASSERT_GE(served, 0) << "the tunnel never reached the first local server";
    ASSERT_TRUE(WriteAll(served, "from the server"));
    EXPECT_EQ(ReadBytes(client, 15, 30s), "from the server");

    // The local server's close ends the tunnel and the client's connection.
    first.CloseAccepted();
    EXPECT_EQ(ReadBytes(client, 1, 30s), "");
    close(client);
    EXPECT_LT(second.Accept(0ms), 0);
}

}  // namespace
}  // namespace vopa
