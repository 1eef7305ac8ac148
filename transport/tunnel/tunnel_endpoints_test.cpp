/*
 * Runs both ends of a tunnel in one process. A SocketToTunnel takes loopback connections and asks
 * a FakeTunnelOpener for a tunnel; the opener hands back one stream and gives the other to a
 * TunnelToSocket, which connects on to a local server. Listen builds the three on the network
 * thread, and tests reach them there through BlockingCall while using plain descriptors on their
 * own thread. The streams are in-memory pairs unless a test passes its own maker, as the
 * data-channel fixture does. Teardown waits for the memory streams to be destroyed before it drops
 * the endpoints and stops the thread.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/make_ref_counted.h"
#include "base/logging/logger.h"
#include "base/rtc/thread_runner_rtc.h"
#include "peer/bridge_xrtc_data_channel_to_stream.h"
#include "peer/xrtc/data_channel.h"
#include "platform/testing/xrtc_peer.h"
#include "platform/xrtc/xrtc.h"
#include "platform/testing/line_process.h"
#include "platform/testing/run_program.h"
#include "platform/testing/wait_for.h"
#include "rtc_base/physical_socket_server.h"
#include "rtc_base/thread.h"
#include "transport/testing/local_server.h"
#include "transport/testing/loopback_listener.h"
#include "transport/testing/memory_streams.h"
#include "peer/server/ref_counted_stream_to_disposable_stream_wrapper.h"
#include "transport/tunnel/socket_to_tunnel.h"
#include "transport/tunnel/tunnel_to_socket.h"

namespace vopa {
namespace {

using platform::testing::LineProcess;
using platform::testing::RunProgram;
using platform::testing::WaitFor;
using platform::testing::XrtcHandle;
using transport::testing::MemoryTunnelEnd;
using transport::testing::ConnectLoopback;
using transport::testing::LocalServer;
using transport::testing::ReadBytes;
using transport::testing::WriteAll;

// Opens each tunnel from the streams `makeTunnel` gives and serves its far
// end at once with the given TunnelToSocket, as the peer's device would.
class FakeTunnelOpener : public TunnelOpener {
public:
    using Tunnel = std::pair<rtc::scoped_refptr<ConnectStreamInterface>, rtc::scoped_refptr<ConnectStreamInterface>>;

    // Keeps only a reference to `farEnd`, so no tunnel may be asked for once that is gone; the
    // fixture drops the asking endpoint first.
    FakeTunnelOpener(TunnelToSocket& farEnd, std::function<Tunnel()> makeTunnel)
        : farEnd_(farEnd), makeTunnel_(std::move(makeTunnel)) {}

    rtc::scoped_refptr<ConnectStreamInterface> CreateTunnel(const std::shared_ptr<LogComponent>&,
                                                             const std::string& peerId, const std::string& label,
                                                             bool useRtcV2, const std::string& authCode,
                                                             const TimeVal& connectTimeout) override {
        // Recorded before the tunnel is made, so a request that yields none counts too. Peer
        // "peer-1", label "rdp", rtcv1, no code and a zero timeout give "peer-1 rdp 0 [] 0.0".
        requests.push_back(peerId + " " + label + " " + std::to_string(useRtcV2) + " [" + authCode + "] " +
                           std::to_string(connectTimeout.seconds) + "." + std::to_string(connectTimeout.microseconds));
        Tunnel tunnel = makeTunnel_();
        const std::optional<ConnectServerInfo> server = farEnd_.FindTargetServer(label);
        // With an empty pair or a label no server matches, nothing serves the far end; the near
        // stream, perhaps null, is still returned.
        if (tunnel.second && server) {
            // The request is already in the list, so the first relay is named "s1", the second
            // "s2".
            farEnd_.Start("s" + std::to_string(requests.size()),
                          std::make_unique<RefCountedStreamToDisposableStreamWrapper>(tunnel.second), *server);
        }
        return tunnel.first;
    }

    // Appended to on the network thread, so tests read it there as well.
    std::vector<std::string> requests;

private:
    TunnelToSocket& farEnd_;
    const std::function<Tunnel()> makeTunnel_;
};

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // The product alone repeats every 256 bytes; the quotient shifts it by one every 509, so a
    // lost or swapped block shows. Bytes 0 and 256 are both 0, but byte 512 is 6656 + 1, which
    // truncates to 1. The whole repeats after 509 * 256 = 130304 bytes.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + i / 509);
    return bytes;
}

// Writes `size` bytes of the pattern to `client` while reading what comes
// back, and checks that the echo is the same bytes.
void ExpectEchoed(int client, size_t size) {
    const std::string bytes = Pattern(size);
    bool written = false;
    // Writes from a second thread: the echo comes back during the write, and if nobody read it the
    // buffers along the way would fill and stall both directions.
    std::thread writer([&] { written = WriteAll(client, bytes); });
    const std::string echoed = ReadBytes(client, bytes.size(), std::chrono::seconds(120));
    // `written` is a plain bool, so it may be read only after the join.
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(echoed.size(), bytes.size());
    // Compared as a bool so that a mismatch does not print megabytes of bytes.
    EXPECT_TRUE(echoed == bytes);
}

// A loopback endpoint and a far end on one network thread, with python's
// echo server as the local server behind the far end.
class TunnelEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(echo.started()) << "/usr/bin/python3 is missing";
        // The first line the echo server prints is its port; waiting for it also ensures the
        // server is up before a test connects.
        const std::optional<std::string> port = echo.ReadLine(std::chrono::seconds(10));
        ASSERT_TRUE(port) << "the echo server did not start";
        echoPort = static_cast<int64_t>(std::stoi(*port));
        network->Start();
    }
    void TearDown() override {
        // A test that stopped and deleted the thread itself has nothing left to tear down.
        if (!network) return;
        // Relays end by themselves once their streams closed; wait for that
        // rather than leave them to a stopped thread.
        EXPECT_TRUE(WaitFor([&] { return network->BlockingCall([&] { return AllTunnelEndsGone(); }); }));
        // Deleted on the thread they work on, the endpoint before the far end that its opener
        // refers to.
        network->BlockingCall([&] {
            endpoint.reset();
            farEnd.reset();
        });
        network->Stop();
    }

    FakeTunnelOpener::Tunnel MemoryTunnel() {
        auto [near, far] = MemoryTunnelEnd::MakePair(256 * 1024);
        // The flags are shared, so they can still be read after the stream ends they describe are
        // gone.
        tunnelEnds.push_back(near->destroyed());
        tunnelEnds.push_back(far->destroyed());
        return {near, far};
    }
    bool AllTunnelEndsGone() const {
        // True when no tunnel was made, so teardown does not wait in tests that open none.
        for (const auto& gone : tunnelEnds) {
            if (!*gone) return false;
        }
        return true;
    }

    // Makes both endpoints on the network thread; the loopback one listens for `label`.
    uint16_t Listen(std::vector<ConnectServerInfo> servers, const std::string& label,
                    std::function<FakeTunnelOpener::Tunnel()> makeTunnel = {}) {
        if (!makeTunnel) makeTunnel = [this] { return MemoryTunnel(); };
        // Stays unset when listening fails: the address check below then reports it and the caller
        // gets port 0.
        rtc::SocketAddress address;
        network->BlockingCall([&] {
            // Built in order of dependence: the opener refers to the far end, and the endpoint to
            // the opener.
            farEnd = std::make_unique<TunnelToSocket>(log, std::move(servers));
            opener = std::make_unique<FakeTunnelOpener>(*farEnd, std::move(makeTunnel));
            endpoint = std::make_unique<SocketToTunnel>(log, *opener);
            if (endpoint->Listen("peer-1", label)) address = endpoint->LocalAddress();
        });
        EXPECT_EQ(address.ipaddr().ToString(), "127.0.0.1");
        return static_cast<uint16_t>(address.port());
    }

    LineProcess echo{{"/usr/bin/python3", VOPA_TCP_ECHO_PEER}};
    int64_t echoPort = 0;
    const std::shared_ptr<LogComponent> log = Logger::Instance()->GetComponent("pc_server");
    // Has its own socket server because the endpoints' sockets are served on this thread. Declared
    // before the endpoints, so it is destroyed after them.
    std::unique_ptr<rtc::Thread> network = rtc::Thread::CreateWithSocketServer();
    std::unique_ptr<TunnelToSocket> farEnd;
    std::unique_ptr<FakeTunnelOpener> opener;
    std::unique_ptr<SocketToTunnel> endpoint;
    // Filled and read on the network thread.
    std::vector<std::shared_ptr<bool>> tunnelEnds;
};

TEST_F(TunnelEndpointsTest, SixtyFourMebibytesGoToTheLocalServerAndBackIntact) {
    const uint16_t port = Listen({LocalServer("rdp", echoPort)}, "rdp");
    ASSERT_NE(port, 0);
    const int client = ConnectLoopback(port);
    ASSERT_GE(client, 0);
    // 67108864 bytes, 512 times the relay's 131072-byte buffer, so the data cannot pass by merely
    // fitting into buffers.
    ExpectEchoed(client, 64 << 20);
    close(client);
    // Exactly one request for the one connection, with the peer and label given to Listen.
    network->BlockingCall([&] { EXPECT_EQ(opener->requests, std::vector<std::string>{"peer-1 rdp 0 [] 0.0"}); });
}

// Every user of this computer can reach a loopback port: a connection from
// another user's program is closed and gets no tunnel.
TEST_F(TunnelEndpointsTest, AConnectionFromAnotherUserIsClosedWithoutATunnel) {
    // Without root this fails rather than skips, so the check on foreign users cannot go unnoticed
    // as not run.
    ASSERT_EQ(getuid(), 0u) << "the test connects as the user nobody, which needs root";
    const uint16_t port = Listen({LocalServer("rdp", echoPort)}, "rdp");
    ASSERT_NE(port, 0);
    // Prints "closed" only for an orderly end of the connection: a reset or the 5-second time-out
    // raises in python and leaves the output empty, and a received byte prints "open".
    const auto other = RunProgram(
        {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-c",
         "import socket,sys\n"
         "s=socket.create_connection(('127.0.0.1'," + std::to_string(port) + "),5)\n"
         "s.settimeout(5)\n"
         "print('closed' if s.recv(1)==b'' else 'open')\n"});
    ASSERT_TRUE(other) << "setpriv or python3 is missing";
    EXPECT_EQ(other->output, "closed\n");
    network->BlockingCall([&] { EXPECT_TRUE(opener->requests.empty()); });
}

TEST_F(TunnelEndpointsTest, EachLocalConnectionGetsItsOwnTunnelAndRelay) {
    // The matching server is second in the list, so a far end that ignored the label would connect
    // to the wrong port.
    const uint16_t port = Listen({LocalServer("other", 1), LocalServer("rdp", echoPort)}, "rdp");
    const int a = ConnectLoopback(port);
    const int b = ConnectLoopback(port);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Written in the opposite order to the connects, so crossed tunnels would deliver the wrong
    // text.
    ASSERT_TRUE(WriteAll(b, "second"));
    ASSERT_TRUE(WriteAll(a, "first"));
    EXPECT_EQ(ReadBytes(a, 5), "first");
    EXPECT_EQ(ReadBytes(b, 6), "second");
    // Closing one leaves the other running.
    close(a);
    ASSERT_TRUE(WriteAll(b, "still"));
    EXPECT_EQ(ReadBytes(b, 5), "still");
    close(b);
    network->BlockingCall([&] { EXPECT_EQ(opener->requests.size(), 2u); });
}

TEST_F(TunnelEndpointsTest, AResetLocalConnectionClosesTheServersConnectionToo) {
    transport::testing::LoopbackListener server;
    const uint16_t port = Listen({LocalServer("rdp", server.port())}, "rdp");
    const int client = ConnectLoopback(port);
    ASSERT_GE(client, 0);
    // The byte's arrival at the server shows that the whole path is up before the reset.
    ASSERT_TRUE(WriteAll(client, "x"));
    const int served = server.Accept();
    ASSERT_GE(served, 0);
    EXPECT_EQ(ReadBytes(served, 1), "x");

    // Lingering switched on with a time of zero makes close() send a reset instead of an orderly
    // end.
    const linger reset{1, 0};
    ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    close(client);
    // The server's connection ends: its read sees the end, not a time-out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadBytes(served, 1), "");
    // An empty read alone could also be a time-out; the elapsed time tells the two apart.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(TunnelEndpointsTest, ALocalConnectionWithoutATunnelIsClosed) {
    // The maker returns a pair of null streams, so CreateTunnel returns null as it does when no
    // connection could be made.
    const uint16_t port = Listen({LocalServer("rdp", echoPort)}, "rdp", [] { return FakeTunnelOpener::Tunnel(); });
    const int client = ConnectLoopback(port);
    ASSERT_GE(client, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadBytes(client, 1), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    close(client);
}

// The endpoints go, and their thread stops, while relays still carry a
// stream: the relays end with them and close the local connection, and no
// socket outlives the thread's socket server (whose check would abort).
TEST_F(TunnelEndpointsTest, EndpointsGoingWhileRelaysCarryDataEndTheRelays) {
    const uint16_t port = Listen({LocalServer("rdp", echoPort)}, "rdp");
    ASSERT_NE(port, 0);
    const int client = ConnectLoopback(port);
    ASSERT_GE(client, 0);
    // Shared by the test and the writer thread, hence atomic.
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        const std::string block(16 * 1024, 'd');
        // Without a signal: the connection ends under the writer.
        while (writing && send(client, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
        }
    });
    // One mebibyte back proves the relays run. After that nobody reads while the writer goes on,
    // so data is still under way when the endpoints go.
    ASSERT_EQ(ReadBytes(client, 1 << 20, std::chrono::seconds(30)).size(), 1u << 20);

    network->BlockingCall([&] {
        endpoint.reset();
        farEnd.reset();
        // Checked within the same call, before any posted task can run: the relays must let go of
        // their streams at once, not through a posted deletion.
        EXPECT_TRUE(AllTunnelEndsGone());
    });
    network->Stop();
    // Leaves a null pointer, on which TearDown returns early.
    network.reset();
    // The local connection ends: reading drains what is left, then sees the
    // end rather than waiting for more.
    EXPECT_TRUE(WaitFor([&] {
        char buffer[65536];
        pollfd readable{client, POLLIN, 0};
        // Both an orderly end (0) and a reset (-1) count as the end; a time-out of poll or more
        // data makes WaitFor try again.
        return poll(&readable, 1, 100) == 1 && read(client, buffer, sizeof buffer) <= 0;
    }));
    writing = false;
    // Frees a writer still blocked in send, which the flag alone would not. The descriptor is
    // closed only after the join, so its number cannot be reused under the writer.
    shutdown(client, SHUT_RDWR);
    writer.join();
    close(client);
}

TEST_F(TunnelEndpointsTest, ASecondListenFails) {
    // No servers are needed, since nothing connects here.
    ASSERT_NE(Listen({}, "rdp"), 0);
    network->BlockingCall([&] { EXPECT_FALSE(endpoint->Listen("peer-1", "rdp")); });
}

TEST_F(TunnelEndpointsTest, ARefusingLocalServerIsRetriedWhenAListenerAsks) {
    uint16_t refusing = 0;
    {
        // Takes a port and gives it up again at the end of the block, so that connecting to it is
        // refused.
        transport::testing::LoopbackListener closed;
        refusing = closed.port();
    }
    const uint16_t port = Listen({LocalServer("rdp", refusing)}, "rdp");
    struct RetryOnce : sigslot::has_slots<sigslot::single_threaded> {
        void OnRetry(const ConnectServerInfo& server, unsigned count, int error, bool& retry) {
            counts.push_back(count);
            errors.push_back(error);
            ports.push_back(server.port);
            // The first refusal comes with count 0 and asks for another try; the second comes with
            // 1 and lets the tunnel end.
            retry = count == 0;
        }
        std::vector<unsigned> counts;
        std::vector<int> errors;
        std::vector<int64_t> ports;
    } listener;
    // Connected on the network thread, where the signal fires, and before the client that sets off
    // the first attempt.
    network->BlockingCall([&] { farEnd->SignalRetry.connect(&listener, &RetryOnce::OnRetry); });
    const int client = ConnectLoopback(port);
    ASSERT_GE(client, 0);
    // The tunnel ends after the second refusal, and with it the local connection.
    EXPECT_EQ(ReadBytes(client, 1), "");
    close(client);
    network->BlockingCall([&] {
        EXPECT_EQ(listener.counts, (std::vector<unsigned>{0, 1}));
        EXPECT_EQ(listener.errors, (std::vector<int>{ECONNREFUSED, ECONNREFUSED}));
        EXPECT_EQ(listener.ports, (std::vector<int64_t>{refusing, refusing}));
    });
}

TEST_F(TunnelEndpointsTest, ALocalServerWithoutAnIpAddressEndsTheTunnel) {
    ConnectServerInfo named = LocalServer("rdp", echoPort);
    // The echo server does listen on this port, so only the host name in place of an address can
    // make the connection fail.
    named.address = "localhost";
    const uint16_t port = Listen({named}, "rdp");
    const int client = ConnectLoopback(port);
    ASSERT_GE(client, 0);
    EXPECT_EQ(ReadBytes(client, 1), "");
    close(client);
}

// Runs a thread like any other, but makes no sockets.
class SocketlessServer : public rtc::PhysicalSocketServer {
public:
    rtc::Socket* CreateSocket(int, int) override { return nullptr; }
};

TEST(SocketToTunnelTest, ListenFailsWhenNoSocketCanBeMade) {
    rtc::Thread network(std::make_unique<SocketlessServer>());
    network.Start();
    TunnelToSocket farEnd(Logger::Instance()->GetComponent("pc_server"), {});
    FakeTunnelOpener opener(farEnd, [] { return FakeTunnelOpener::Tunnel(); });
    // The endpoint lives and dies inside this call, on its own thread and before that thread
    // stops.
    network.BlockingCall([&] {
        SocketToTunnel endpoint(Logger::Instance()->GetComponent("pc_server"), opener);
        EXPECT_FALSE(endpoint.Listen("peer-1", "rdp"));
        // Asking again after a failure must fail the same way.
        EXPECT_FALSE(endpoint.Listen("peer-1", "rdp"));
    });
    network.Stop();
}

// The same endpoints over a real data channel between two engines, its two
// ends as streams on the network thread.
class TunnelOverDataChannelTest : public TunnelEndpointsTest {
protected:
    void SetUp() override {
        TunnelEndpointsTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be
        // checked here.
        if (HasFatalFailure()) return;
        XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE);
        // Created before the peers connect; the callee then receives its end as the remote
        // channel.
        XrtcHandle<XRTC_DataChannelOpaque> channel = caller.CreateDataChannel("rdp");
        ASSERT_EQ(platform::testing::ConnectXrtcPeers(caller, callee, events), "");
        XrtcHandle<XRTC_DataChannelOpaque> remote = callee.WaitForRemoteChannel();
        ASSERT_TRUE(remote);
        ThreadRunner* const runner = ThreadRunnerRtc::RunnerFor(*network);
        // Bridged on the network thread, whose runner both streams are given.
        network->BlockingCall([&] {
            near = rtc::make_ref_counted<Bridge_XRTCDataChannelToStream>(log, runner,
                                                                         xrtc::DataChannel(channel.get(), true));
            far = rtc::make_ref_counted<Bridge_XRTCDataChannelToStream>(log, runner,
                                                                        xrtc::DataChannel(remote.get(), true));
        });
        ASSERT_TRUE(WaitFor([&] { return BothEnds(rtc::SS_OPEN); }, std::chrono::seconds(30)));
    }
    void TearDown() override {
        if (!network) return;
        // Drops the fixture's own references on the streams' thread. These ends are not in
        // `tunnelEnds`, so the base class's wait passes at once.
        network->BlockingCall([&] {
            near = nullptr;
            far = nullptr;
        });
        TunnelEndpointsTest::TearDown();
    }

    bool BothEnds(rtc::StreamState state) {
        // Reads both states in one call, so that no event on the network thread falls between
        // them.
        return network->BlockingCall([&] { return near->GetState() == state && far->GetState() == state; });
    }
    // Gives the same two streams each time, so a test can open just one connection.
    FakeTunnelOpener::Tunnel DataChannelTunnel() { return {near, far}; }

    // Members go in reverse order: the streams first, then the peers, then the factories and
    // events that the peers were built on.
    platform::testing::XrtcEvents events;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> callerFactory{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> calleeFactory{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
    platform::testing::XrtcPeer caller{callerFactory.get(), events};
    platform::testing::XrtcPeer callee{calleeFactory.get(), events};
    rtc::scoped_refptr<Bridge_XRTCDataChannelToStream> near;
    rtc::scoped_refptr<Bridge_XRTCDataChannelToStream> far;
};

TEST_F(TunnelOverDataChannelTest, BytesGoBothWaysAndTheLocalCloseEndsTheChannel) {
    const uint16_t port = Listen({LocalServer("rdp", echoPort)}, "rdp", [this] { return DataChannelTunnel(); });
    const int client = ConnectLoopback(port);
    ASSERT_GE(client, 0);
    ExpectEchoed(client, 8 << 20);

    close(client);
    // The fixture still holds both streams, so their states can be read after the relays have let
    // go.
    EXPECT_TRUE(WaitFor([&] { return BothEnds(rtc::SS_CLOSED); }, std::chrono::seconds(30)));
}

TEST(TunnelToSocketTest, LabelsFindTheirServer) {
    const TunnelToSocket none(Logger::Instance()->GetComponent("pc_server"), {});
    // Without servers even the label "tunnel" finds nothing.
    EXPECT_FALSE(none.FindTargetServer("tunnel"));
    EXPECT_FALSE(none.FindTargetServer("rdp"));

    const TunnelToSocket servers(Logger::Instance()->GetComponent("pc_server"),
                                 {LocalServer("vnc", 5900), LocalServer("rdp", 3389)});
    struct Case {
        const char* label;
        int64_t port;
    };
    // "tunnel" stands for the first server, here vnc on 5900. Other labels must match a name
    // exactly, in case and length; port 0 marks those that find none.
    for (const Case& c : {Case{"tunnel", 5900}, Case{"rdp", 3389}, Case{"vnc", 5900}, Case{"RDP", 0},
                          Case{"rd", 0}, Case{"rdp ", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.label);
        const std::optional<ConnectServerInfo> found = servers.FindTargetServer(c.label);
        EXPECT_EQ(found ? found->port : 0, c.port);
    }
}

}  // namespace
}  // namespace vopa
