// Loopback TCP through the tunnel endpoints (a local connection, its relay,
// a tunnel in memory, the far relay and a socket to the server) against the
// same client talking to the server directly: echoed throughput of an
// RDP-sized stream of 16 KiB writes, and the round trip of one small PDU,
// also through the floor of any relay on a thread of its own.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/logging/logger.h"
#include "rtc_base/thread.h"
#include "transport/testing/loopback_listener.h"
#include "transport/testing/memory_streams.h"
#include "peer/server/ref_counted_stream_to_disposable_stream_wrapper.h"
#include "transport/tunnel/socket_to_tunnel.h"
#include "transport/tunnel/tunnel_to_socket.h"

namespace {

constexpr size_t kWriteSize = 16 * 1024;
constexpr size_t kStreamSize = 16 * 1024 * 1024;

// Echoes every byte of each connection, one thread per connection.
class EchoServer {
public:
    EchoServer() {
        acceptor_ = std::thread([this] {
            for (;;) {
                const int fd = listener_.Accept(std::chrono::hours(1));
                if (fd < 0 || stopping_) return;
                const int connection = dup(fd);
                listener_.CloseAccepted();
                std::thread([connection] {
                    char buffer[65536];
                    for (;;) {
                        const ssize_t got = read(connection, buffer, sizeof buffer);
                        if (got <= 0) break;
                        if (write(connection, buffer, static_cast<size_t>(got)) != got) break;
                    }
                    close(connection);
                }).detach();
            }
        });
    }
    ~EchoServer() {
        stopping_ = true;
        close(vopa::transport::testing::ConnectLoopback(port()));
        acceptor_.join();
    }
    uint16_t port() const { return listener_.port(); }

private:
    vopa::transport::testing::LoopbackListener listener_;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
};

class MemoryTunnelOpener : public vopa::TunnelOpener {
public:
    explicit MemoryTunnelOpener(vopa::TunnelToSocket& farEnd) : farEnd_(farEnd) {}
    rtc::scoped_refptr<ConnectStreamInterface> CreateTunnel(const std::shared_ptr<vopa::LogComponent>&,
                                                             const std::string&, const std::string& label, bool,
                                                             const std::string&, const vopa::TimeVal&) override {
        auto [near, far] = vopa::transport::testing::MemoryTunnelEnd::MakePair(256 * 1024);
        farEnd_.Start("bench", std::make_unique<RefCountedStreamToDisposableStreamWrapper>(far),
                      *farEnd_.FindTargetServer(label));
        return near;
    }

private:
    vopa::TunnelToSocket& farEnd_;
};

// The two endpoints on one network thread, in front of `server`.
class LoopbackTunnel {
public:
    explicit LoopbackTunnel(uint16_t serverPort) {
        network_->Start();
        network_->BlockingCall([&] {
            const auto log = vopa::Logger::Instance()->GetComponent("bench");
            vopa::ConnectServerInfo server;
            server.serverId = "rdp";
            server.address = "127.0.0.1";
            server.port = serverPort;
            farEnd_ = std::make_unique<vopa::TunnelToSocket>(log, std::vector<vopa::ConnectServerInfo>{server});
            opener_ = std::make_unique<MemoryTunnelOpener>(*farEnd_);
            endpoint_ = std::make_unique<vopa::SocketToTunnel>(log, *opener_);
            endpoint_->Listen("peer", "rdp");
            port_ = static_cast<uint16_t>(endpoint_->LocalAddress().port());
        });
    }
    ~LoopbackTunnel() {
        network_->BlockingCall([&] {
            endpoint_.reset();
            opener_.reset();
            farEnd_.reset();
        });
        network_->Stop();
    }
    uint16_t port() const { return port_; }

private:
    std::unique_ptr<rtc::Thread> network_ = rtc::Thread::CreateWithSocketServer();
    std::unique_ptr<vopa::TunnelToSocket> farEnd_;
    std::unique_ptr<MemoryTunnelOpener> opener_;
    std::unique_ptr<vopa::SocketToTunnel> endpoint_;
    uint16_t port_ = 0;
};

// The least a relay between client and server can do: one thread that polls
// the two sockets of its one connection and writes what it read to the
// other at once. Its writes block, so it carries small PDUs only.
class PollRelay {
public:
    explicit PollRelay(uint16_t serverPort) : server_(vopa::transport::testing::ConnectLoopback(serverPort)) {
        thread_ = std::thread([this] {
            const int client = listener_.Accept();
            pollfd sockets[2] = {{client, POLLIN, 0}, {server_, POLLIN, 0}};
            char buffer[65536];
            while (client >= 0 && poll(sockets, 2, -1) > 0) {
                for (int from = 0; from < 2; ++from) {
                    if (sockets[from].revents == 0) continue;
                    const ssize_t got = read(sockets[from].fd, buffer, sizeof buffer);
                    if (got <= 0 || write(sockets[1 - from].fd, buffer, static_cast<size_t>(got)) != got) return;
                }
            }
        });
    }
    ~PollRelay() {
        shutdown(server_, SHUT_RDWR);
        thread_.join();
        close(server_);
    }
    uint16_t port() const { return listener_.port(); }

private:
    vopa::transport::testing::LoopbackListener listener_;
    const int server_;
    std::thread thread_;
};

void EchoStream(benchmark::State& state, int fd) {
    const std::string block(kWriteSize, 'r');
    for (auto _ : state) {
        std::thread writer([&] {
            for (size_t sent = 0; sent < kStreamSize; sent += kWriteSize) {
                if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return;
            }
        });
        const std::string echoed = vopa::transport::testing::ReadBytes(fd, kStreamSize, std::chrono::seconds(60));
        writer.join();
        if (echoed.size() != kStreamSize) state.SkipWithError("the stream did not come back");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}

void RoundTrips(benchmark::State& state, int fd) {
    const std::string pdu(64, 'p');
    for (auto _ : state) {
        if (write(fd, pdu.data(), pdu.size()) != static_cast<ssize_t>(pdu.size()) ||
            vopa::transport::testing::ReadBytes(fd, pdu.size()).size() != pdu.size()) {
            state.SkipWithError("the round trip failed");
        }
    }
}

enum Path { kDirect = 0, kTunnel = 1, kPollRelay = 2 };

// Runs `body` on a connection to the echo server along `path`.
template <typename Body>
void OverPath(benchmark::State& state, Path path, Body body) {
    EchoServer server;
    std::unique_ptr<LoopbackTunnel> tunnel;
    std::unique_ptr<PollRelay> relay;
    uint16_t port = server.port();
    if (path == kTunnel) {
        tunnel = std::make_unique<LoopbackTunnel>(server.port());
        port = tunnel->port();
    } else if (path == kPollRelay) {
        relay = std::make_unique<PollRelay>(server.port());
        port = relay->port();
    }
    const int fd = vopa::transport::testing::ConnectLoopback(port);
    body(state, fd);
    close(fd);
}

void BM_EchoStream(benchmark::State& state) { OverPath(state, static_cast<Path>(state.range(0)), EchoStream); }
void BM_RoundTrip(benchmark::State& state) { OverPath(state, static_cast<Path>(state.range(0)), RoundTrips); }

// Argument 0: direct TCP; 1: through the tunnel endpoints; 2: through the poll relay.
BENCHMARK(BM_EchoStream)->Arg(kDirect)->Arg(kTunnel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTrip)->Arg(kDirect)->Arg(kTunnel)->Arg(kPollRelay)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
