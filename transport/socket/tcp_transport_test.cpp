/*
 * Runs the TCP transport against real loopback sockets, with the transport living on a message
 * pump's thread and the test thread playing the server. The fixture passes each call to the
 * transport through OnPump, then waits for the recording handler to collect the expected number of
 * state reports. A report reads as type, state, error, where state 2 is connecting, 1 connected
 * and 0 disconnected. The test of several addresses needs a fake name resolution, so it runs in a
 * child process started by the last test.
 */
#include "transport/socket/tcp_transport.h"

#include <dirent.h>
#include <event2/buffer.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/pump/message_pump_libevent.h"
#include "base/testing/capture_sink.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"
#include "transport/testing/loopback_listener.h"
#include "transport/testing/recording_handlers.h"

namespace {

using namespace std::chrono_literals;
using vopa::platform::testing::WaitFor;
using vopa::transport::testing::EventReport;
using vopa::transport::testing::LoopbackListener;
using vopa::transport::testing::ReadBytes;
using vopa::transport::testing::RecordingTransportHandler;
using vopa::transport::testing::StateReport;
using States = std::vector<StateReport>;

uint16_t PortOf(const sockaddr_storage& address) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// The descriptor of this process's socket bound to `local`, to read its options.
int OwnSocketAt(const sockaddr_storage& local) {
    // Walks the process's open descriptors through /proc, because the transport does not expose
    // its socket. The server's accepted end is in the same process, but its local port is the
    // listener's, so it does not match the client's port.
    DIR* fds = opendir("/proc/self/fd");
    int found = -1;
    while (dirent* entry = readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        if (fd > 2 && getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0 &&
            bound.ss_family == AF_INET && PortOf(bound) == PortOf(local)) {
            int type = 0;
            socklen_t typeLength = sizeof type;
            getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength);
            // TCP and UDP port numbers are independent, so a datagram socket could share the
            // number; only a stream socket counts.
            if (type == SOCK_STREAM) found = fd;
        }
    }
    closedir(fds);
    return found;
}

// The value stays at -1 if the option cannot be read, so a check for 1 fails rather than passing
// by accident.
int IntOption(int fd, int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(fd, level, name, &value, &length);
    return value;
}

// Owns the logger, the running pump and the transport under test. The transport is created after
// the pump has started and destroyed before the pump quits.
class TcpTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger->SetSinks({sink});
        pump.Start();
        transport = std::make_unique<TcpTransport>(logger->GetComponent("rdsess"), pump.GetEventBase());
        transport->SetUpdateHandler(&handler);
    }
    void TearDown() override {
        // Destroying the transport frees its bufferevent, so this happens on the pump's thread
        // while the loop still runs.
        OnPump([&] { transport.reset(); });
        pump.Quit();
    }

    // Runs the task on the pump and waits for it, which is why callers can capture their locals by
    // reference.
    void OnPump(const std::function<void()>& task) { ASSERT_TRUE(pump.TryRunSync(task)); }
    void ConnectTo(const std::string& host, uint16_t port) {
        OnPump([&] {
            transport->SetHost(host, port);
            transport->Connect();
        });
    }
    // Waits for at least `count` reports, so tests that care about extra ones compare the whole
    // list afterwards.
    bool WaitForStates(size_t count) {
        return WaitFor([&] { return handler.states().size() >= count; }, 20s);
    }
    size_t InputLength() {
        size_t length = 0;
        OnPump([&] { length = evbuffer_get_length(transport->GetInputBuffer()); });
        return length;
    }
    std::vector<std::string> Logged() const {
        std::vector<std::string> out;
        for (const auto& entry : sink->entries()) {
            if (entry.component == "net_tcp") out.push_back(entry.text);
        }
        return out;
    }
    bool WasLogged(const std::string& text) const {
        const auto logged = Logged();
        return std::find(logged.begin(), logged.end(), text) != logged.end();
    }

    std::shared_ptr<vopa::Logger> logger = vopa::Logger::Create();
    std::shared_ptr<vopa::testing::CaptureSink> sink = std::make_shared<vopa::testing::CaptureSink>();
    MessagePumpLibevent pump{logger->GetComponent("pump")};
    RecordingTransportHandler handler;
    // Declared last so that it would be destroyed first, before the handler and the pump it points
    // to.
    std::unique_ptr<TcpTransport> transport;
};

TEST_F(TcpTransportTest, ConnectsWithKeepAliveAndNoDelayAndCarriesBytesBothWays) {
    LoopbackListener listener;
    ConnectTo("127.0.0.1", listener.port());
    const int server = listener.Accept();
    ASSERT_GE(server, 0);
    // The kernel completes the handshake without the pump, so Accept can return before the
    // transport has reported connected.
    ASSERT_TRUE(WaitForStates(2));
    EXPECT_EQ(handler.states(), (States{{2, 2, 0}, {2, 1, 0}}));
    EXPECT_EQ(handler.events(), (std::vector<EventReport>{{2, 0, "127.0.0.1"}, {2, 1, "127.0.0.1"}}));

    sockaddr_storage local{};
    sockaddr_storage remote{};
    OnPump([&] {
        EXPECT_TRUE(transport->GetLocalAddress(&local));
        EXPECT_TRUE(transport->GetRemoteAddress(&remote));
    });
    EXPECT_EQ(PortOf(remote), listener.port());
    const int own = OwnSocketAt(local);
    ASSERT_GE(own, 0);
    EXPECT_EQ(IntOption(own, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(IntOption(own, IPPROTO_TCP, TCP_NODELAY), 1);

    OnPump([&] { evbuffer_add(transport->GetOutputBuffer(), "hello", 5); });
    EXPECT_EQ(ReadBytes(server, 5), "hello");
    ASSERT_EQ(write(server, "world!", 6), 6);
    // The transport sets no read callback, so the six bytes stay in the input buffer to be
    // counted.
    EXPECT_TRUE(WaitFor([&] { return InputLength() == 6; }));
}

TEST_F(TcpTransportTest, APeerThatClosesEndsTheConnectionWithoutAnError) {
    LoopbackListener listener;
    ConnectTo("127.0.0.1", listener.port());
    ASSERT_GE(listener.Accept(), 0);
    ASSERT_TRUE(WaitForStates(2));

    listener.CloseAccepted();

    ASSERT_TRUE(WaitForStates(3));
    // A close by the peer gives the same report as a local Disconnect, state 0 with error 0; the
    // EOF log line tells the two apart.
    EXPECT_EQ(handler.states().back(), (StateReport{2, 0, 0}));
    EXPECT_TRUE(WasLogged("EOF"));
}

TEST_F(TcpTransportTest, DisconnectReportsOnceAndASecondConnectStartsOver) {
    LoopbackListener listener;
    ConnectTo("127.0.0.1", listener.port());
    const int first = listener.Accept();
    ASSERT_GE(first, 0);
    ASSERT_TRUE(WaitForStates(2));

    // The second call finds the state already disconnected and returns before logging or
    // reporting.
    OnPump([&] {
        transport->Disconnect();
        transport->Disconnect();
    });
    EXPECT_EQ(handler.states(), (States{{2, 2, 0}, {2, 1, 0}, {2, 0, 0}}));
    const auto logged = Logged();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Force disconnect"), 1);

    OnPump([&] { transport->Connect(); });
    // Disconnect only disables the bufferevent. The next Connect frees it and closes the socket,
    // and the server's end then reads end of stream.
    EXPECT_EQ(ReadBytes(first, 1), "") << "the first connection is closed";
    ASSERT_GE(listener.Accept(), 0);
    // Three reports from the first connection plus connecting and connected from the second make
    // five.
    ASSERT_TRUE(WaitForStates(5));
    EXPECT_EQ(handler.states().back(), (StateReport{2, 1, 0}));
}

// One way for a connect to fail and the Windows number expected for it. `fullListener` picks a
// listener with no room left instead of a port nobody listens on.
struct FailureCase {
    const char* label;
    const char* host;
    bool fullListener;
    int error;
};
// GoogleTest finds this by its name and prints the label instead of the struct's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

class TcpTransportFailureTest : public TcpTransportTest, public ::testing::WithParamInterface<FailureCase> {};

// Socket errors arrive as the Windows socket numbers.
TEST_P(TcpTransportFailureTest, ReportsTheWindowsSocketError) {
    const auto& param = GetParam();
    LoopbackListener listener(/*backlog=*/0);
    uint16_t port = listener.port();
    int filler = -1;
    if (param.fullListener) {
        // The one place of the accept queue is taken: further SYNs go unanswered.
        filler = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    } else {
        // The inner listener is used only to obtain a port number; its destructor closes the
        // socket at the end of this block, so a connect to that port is refused.
        LoopbackListener closed;
        port = closed.port();  // free again once `closed` goes
    }

    ConnectTo(param.host, port);

    ASSERT_TRUE(WaitForStates(2));
    // The same two reports are expected whether the lookup fails, the connect fails at once or the
    // error comes later through the callback.
    EXPECT_EQ(handler.states(), (States{{2, 2, 0}, {2, 0, param.error}}));
    if (filler >= 0) close(filler);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, TcpTransportFailureTest,
    ::testing::Values(FailureCase{"refused", "127.0.0.1", false, 10061},
                      FailureCase{"network_unreachable", "10.255.255.1", false, 10051},
                      FailureCase{"timed_out", "127.0.0.1", true, 10060},
                      FailureCase{"name_not_resolved", "no-such-host.invalid", false, 2}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(TcpTransportTest, ANameThatDoesNotResolveIsLoggedAndNoSocketIsMade) {
    ConnectTo("no-such-host.invalid", 1);
    ASSERT_TRUE(WaitForStates(2));
    // Event 0 marks the start of the lookup and event 1 the start of a try, so a missing event 1
    // shows that no address was tried.
    EXPECT_EQ(handler.events(), (std::vector<EventReport>{{2, 0, "no-such-host.invalid"}}));
    const auto logged = Logged();
    // Only the start of the line is compared, because the text in parentheses depends on the
    // resolver's result.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& line) {
                                return line.rfind("DNS lookup failed for hostname: no-such-host.invalid (", 0) == 0;
                            }),
              1);
    // No bufferevent was made, so there is no input buffer either.
    OnPump([&] { EXPECT_EQ(transport->GetInputBuffer(), nullptr); });
}

TEST_F(TcpTransportTest, ALongHostNameIsCutTo255Characters) {
    OnPump([&] { transport->SetHost(std::string(300, 'h'), 1); });
    EXPECT_EQ(transport->host(), std::string(255, 'h'));
}

TEST_F(TcpTransportTest, AddressQueriesOfANeverConnectedTransportFail) {
    sockaddr_storage address{};
    // An arbitrary marker that no query would produce, to show that a failed query leaves the
    // caller's struct alone.
    address.ss_family = 12345;
    OnPump([&] {
        EXPECT_FALSE(transport->GetLocalAddress(&address));
        EXPECT_FALSE(transport->GetRemoteAddress(&address));
    });
    EXPECT_EQ(address.ss_family, 12345) << "left untouched";
    // The descriptor is -1 without a connection, and the resulting bad-descriptor error is logged
    // under its Windows number.
    EXPECT_TRUE(WasLogged("getsockname failed: 10009"));
    EXPECT_TRUE(WasLogged("getpeername failed: 10009"));
}

// Runs in a child process whose name resolution comes from libnss-wrapper:
// "two.test" has a dead address first and the listener's second.
TEST_F(TcpTransportTest, DISABLED_ResolvedAddressesAreTriedInTurn) {
    LoopbackListener listener;
    ConnectTo("two.test", listener.port());
    ASSERT_GE(listener.Accept(), 0);
    ASSERT_TRUE(WaitForStates(2));
    // Moving to the second address adds no state report: one connecting covers both tries, while
    // event 1 is sent once for each.
    EXPECT_EQ(handler.states(), (States{{2, 2, 0}, {2, 1, 0}}));
    EXPECT_EQ(handler.events(),
              (std::vector<EventReport>{{2, 0, "two.test"}, {2, 1, "two.test"}, {2, 1, "two.test"}}));
}

// LD_PRELOAD takes effect only when a process starts, so the test binary runs itself again with
// the wrapper loaded and a filter that selects just the disabled test.
TEST(TcpTransportResolutionTest, ResolvedAddressesAreTriedInTurnUnderNssWrapper) {
    const char* wrapper = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";
    ASSERT_EQ(access(wrapper, R_OK), 0) << "libnss-wrapper must be installed";
    vopa::platform::testing::ScopedTempDir folder;
    const std::string hosts = folder.WriteFile("hosts", "127.0.0.2 two.test\n127.0.0.1 two.test\n");
    const char* asan = std::getenv("ASAN_OPTIONS");
    vopa::platform::testing::ScopedEnvironment preload("LD_PRELOAD", std::string(wrapper));
    vopa::platform::testing::ScopedEnvironment hostsFile("NSS_WRAPPER_HOSTS", hosts);
    // The sanitizers cannot run a libc loaded with RTLD_DEEPBIND.
    vopa::platform::testing::ScopedEnvironment noDeepBind("NSS_WRAPPER_DISABLE_DEEPBIND", std::string("1"));
    // Options already set are kept and this one is appended. The preloaded wrapper comes ahead of
    // the sanitizer's runtime, which its link order check would reject at startup.
    vopa::platform::testing::ScopedEnvironment asanOptions(
        "ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");

    const auto result = vopa::platform::testing::RunProgram(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests",
         "--gtest_filter=TcpTransportTest.DISABLED_ResolvedAddressesAreTriedInTurn"});

    ASSERT_TRUE(result);
    EXPECT_EQ(result->exitCode, 0) << result->output;
    // A filter that matches no test also exits with 0, so the summary line has to prove that one
    // test ran.
    EXPECT_NE(result->output.find("[  PASSED  ] 1 test"), std::string::npos) << result->output;
}

}  // namespace
