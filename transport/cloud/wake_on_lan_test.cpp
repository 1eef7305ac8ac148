// Every case runs in a network namespace of the binary's own with two
// adapters on 10.77.0.0/24, each one end of a veth pair whose other end stays
// down: what is sent there never leaves it, and the kernel loops each
// broadcast back once to the capture socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "connect/testing/fake_connect_interface.h"
#include "platform/testing/private_network.h"
#include "platform/testing/run_program.h"
#include "transport/cloud/wake_on_lan.h"
#include "transport/cloud/wol_transport.h"
#include "transport/testing/recording_handlers.h"

namespace {

using vopa::platform::testing::RunProgram;
using vopa::transport::testing::RecordingTransportHandler;
using vopa::transport::testing::StateReport;

// Both adapters share this address, so one pass over the interfaces yields two datagrams with the
// same destination.
constexpr const char* kBroadcast = "10.77.0.255";
// Differs only in its last byte from 02:00:00:00:00:00, which is refused, so it also shows that
// the check compares the whole address.
const vopa::MacAddress kMac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

bool RunQuietly(const std::vector<std::string>& args) {
    const auto result = RunProgram(args);
    // A program that gave no result counts as failed, just like one with a non-zero exit code.
    return result && result->exitCode == 0;
}

class VethNetworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Comes before the `ip` commands, so that they change only the private namespace and not
        // the machine's own network.
        ASSERT_TRUE(vopa::platform::testing::EnterPrivateLoopbackNetwork())
            << "the wake-on-LAN tests need a network namespace of their own (run as root)";
        for (const auto& [name, address] : {std::pair{"wol0", "10.77.0.1/24"}, std::pair{"wol1", "10.77.0.2/24"}}) {
            // The far end gets the same name with a `p` added, such as wol0p, and is never set up.
            ASSERT_TRUE(RunQuietly({"ip", "link", "add", name, "type", "veth", "peer", "name", std::string(name) + "p"}))
                << "ip (iproute2) and veth are needed";
            ASSERT_TRUE(RunQuietly({"ip", "addr", "add", address, "broadcast", kBroadcast, "dev", name}));
            ASSERT_TRUE(RunQuietly({"ip", "link", "set", name, "up"}));
        }
    }
};

// Registered while globals are initialised, so it is in place before the tests run. GoogleTest
// owns and deletes the object; the variable exists only to make the call.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new VethNetworkEnvironment);

// Receives what arrives on UDP port 9 addressed to the adapters' broadcast address.
class Capture {
public:
    // Must be constructed before anything is sent: the socket queues datagrams from the bind on,
    // and earlier ones are lost to it.
    Capture() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        // Makes the kernel attach the destination address to each datagram, which ReceiveOne reads
        // back.
        setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(vopa::kWakeOnLanPort);
        // The address is left at zero, meaning any, so broadcasts on both adapters arrive. The
        // result is stored because GoogleTest's ASSERT macros cannot be used in a constructor.
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0;
    }
    ~Capture() { close(fd_); }
    bool bound() const { return bound_; }

    // Datagrams to kBroadcast until nothing more comes for `quiet`.
    std::vector<std::string> Collect(std::chrono::milliseconds quiet = std::chrono::milliseconds(500)) {
        // The default of 500 ms becomes 500000 microseconds. The seconds are fixed at 0, so
        // `quiet` has to stay below one second.
        timeval timeout{0, static_cast<suseconds_t>(quiet.count() * 1000)};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        std::vector<std::string> datagrams;
        // The timeout applies to each receive, not to the whole loop, so every datagram starts a
        // new quiet period. A receive error ends the loop as well.
        while (auto datagram = ReceiveOne()) {
            // Drops what other interfaces' broadcasts bring in, such as one sent to the loopback
            // network.
            if (datagram->second == kBroadcast) datagrams.push_back(datagram->first);
        }
        return datagrams;
    }

private:
    // The bytes and the destination address.
    std::optional<std::pair<std::string, std::string>> ReceiveOne() {
        // Far larger than the 102 bytes of a packet, so a datagram of the wrong size up to this
        // limit is seen in full and fails the comparison.
        char data[512];
        char control[CMSG_SPACE(sizeof(in_pktinfo))];
        iovec vector{data, sizeof(data)};
        msghdr header{};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        const ssize_t size = recvmsg(fd_, &header, 0);
        if (size < 0) return std::nullopt;
        std::string destination;
        for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item)) {
            if (item->cmsg_level != IPPROTO_IP || item->cmsg_type != IP_PKTINFO) continue;
            char text[INET_ADDRSTRLEN] = {};
            // `ipi_addr` is the destination from the packet's header, unlike `ipi_spec_dst`, which
            // is the local address.
            inet_ntop(AF_INET, &reinterpret_cast<in_pktinfo*>(CMSG_DATA(item))->ipi_addr, text, sizeof(text));
            destination = text;
        }
        return std::pair{std::string(data, static_cast<size_t>(size)), destination};
    }

    int fd_ = -1;
    bool bound_ = false;
};

std::string PacketText(const vopa::MacAddress& mac) {
    const auto packet = vopa::MakeWakeOnLanPacket(mac);
    // Built from a range, so the zero bytes in the address do not cut the text short.
    return {packet.begin(), packet.end()};
}

TEST(WakeOnLanPacket, MatchesTheWakeonlanProgramByteForByte) {
    Capture capture;
    ASSERT_TRUE(capture.bound());
    // An independent sender provides the expected bytes, so the packet's layout is not checked
    // only against itself.
    ASSERT_TRUE(RunQuietly({"wakeonlan", "-i", kBroadcast, "-p", "9", "02:00:00:00:00:01"}))
        << "the wakeonlan program is needed";
    const auto datagrams = capture.Collect();
    ASSERT_EQ(datagrams.size(), 1u);
    EXPECT_EQ(datagrams[0].size(), vopa::kWakeOnLanPacketSize);
    EXPECT_EQ(datagrams[0], PacketText(kMac));
}

TEST(SendWakeOnLanMagicPackets, SendsOnePacketPerAdapterEvenOnTheSameNetwork) {
    Capture capture;
    ASSERT_TRUE(capture.bound());
    EXPECT_TRUE(vopa::SendWakeOnLanMagicPackets(kMac));
    // Two equal packets: the sender walks the interfaces and does not merge equal broadcast
    // addresses, so each adapter accounts for one.
    EXPECT_EQ(capture.Collect(), (std::vector<std::string>{PacketText(kMac), PacketText(kMac)}));
}

TEST(SendWakeOnLanMagicPackets, RefusesTheAddressesOfNoAdapter) {
    Capture capture;
    ASSERT_TRUE(capture.bound());
    for (const vopa::MacAddress& invalid : {vopa::MacAddress{}, vopa::MacAddress{0x02, 0, 0, 0, 0, 0}}) {
        EXPECT_FALSE(vopa::SendWakeOnLanMagicPackets(invalid));
    }
    // A refusal shows in the return value, and the quiet period passing without a datagram shows
    // that nothing was sent.
    EXPECT_TRUE(capture.Collect().empty());
}

class WolTransportTest : public ::testing::Test {
protected:
    std::unique_ptr<vopa::WolTransport> MakeTransport(const std::vector<vopa::MacAddress>& macs) {
        auto transport = std::make_unique<vopa::WolTransport>(log);
        // Addresses and handler are set before a test calls Connect, which reads the one and
        // reports to the other.
        transport->SetMacAddresses(macs);
        transport->SetUpdateHandler(&handler);
        return transport;
    }

    std::shared_ptr<vopa::Logger> logger = vopa::Logger::Create();
    std::shared_ptr<vopa::LogComponent> log = logger->GetComponent("rdsess");
    RecordingTransportHandler handler;
    vopa::testing::FakeConnectInterface connect;
};

TEST_F(WolTransportTest, ConnectsAtOnceAndBroadcastsInThreePasses) {
    Capture capture;
    ASSERT_TRUE(capture.bound());
    auto transport = MakeTransport({kMac});
    transport->Connect();
    // Checked right after Connect, so both changes are reported before it returns and do not wait
    // for the broadcasts. Here 11 is the transport's id.
    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{11, 2, 0}, {11, 1, 0}}));
    // Collect gathers all passes as long as they follow each other within its 500 ms quiet period.
    EXPECT_EQ(capture.Collect(), std::vector<std::string>(6, PacketText(kMac)));  // two adapters, three passes
    EXPECT_TRUE(connect.wakeOnLanRequests.empty()) << "no Connect client was set";
}

TEST_F(WolTransportTest, AnOfflineCloudComputerIsAlsoWokenThroughTheConnectService) {
    Capture capture;
    ASSERT_TRUE(capture.bound());
    auto transport = MakeTransport({kMac});
    transport->SetConnectInterface(&connect);
    transport->Connect();
    // The service gets one request holding the whole list, while the local broadcast of the same
    // address is repeated.
    EXPECT_EQ(connect.wakeOnLanRequests, (std::vector<std::vector<vopa::MacAddress>>{{kMac}}));
    EXPECT_EQ(capture.Collect().size(), 6u) << "the local broadcast goes out as well";
}

TEST_F(WolTransportTest, AnEmptyListSendsNothingButStillConnects) {
    Capture capture;
    ASSERT_TRUE(capture.bound());
    auto transport = MakeTransport({});
    transport->SetConnectInterface(&connect);
    transport->Connect();
    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{11, 2, 0}, {11, 1, 0}}));
    // A Connect client is set here, so it is the empty list alone that prevents the request.
    EXPECT_TRUE(connect.wakeOnLanRequests.empty());
    EXPECT_TRUE(capture.Collect().empty());
}

TEST_F(WolTransportTest, DisconnectKeepsItConnectedAndTheNextConnectNotifiesBothChanges) {
    auto transport = MakeTransport({});
    transport->Connect();
    transport->Disconnect();
    // Disconnect adds no report either: the four states below are two from each Connect.
    EXPECT_TRUE(transport->IsConnected());
    transport->Connect();
    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{11, 2, 0}, {11, 1, 0}, {11, 2, 0}, {11, 1, 0}}));
    // This transport only wakes the computer and carries no bytes, so it has no buffers even while
    // connected.
    EXPECT_EQ(transport->GetInputBuffer(), nullptr);
    EXPECT_EQ(transport->GetOutputBuffer(), nullptr);
}

}  // namespace
