// TLS throughput on 127.0.0.1 to one in-process OpenSSL server: through the
// TCP and TLS transports (bufferevent pair, OpenSSL filter, buffer links) on
// a libevent pump, and through a plain blocking OpenSSL client socket with
// TCP_NODELAY, as our TCP transport sets it. The transport's caller either
// copies each block into the output buffer or, as the raw client hands
// SSL_write its block, adds it by reference.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <event2/buffer.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging/logger.h"
#include "base/pump/message_pump_libevent.h"
#include "transport/socket/ssl_transport.h"
#include "transport/socket/tcp_transport.h"
#include "platform/testing/loopback_listening_socket.h"
#include "transport/testing/test_pki.h"
#include "transport/transport_aggregator.h"

namespace {

using vopa::transport::testing::TestIdentity;
using vopa::transport::testing::TestPki;

// Each iteration sends one 4 MiB block over TLS and waits for the server's one-byte answer, so the
// time covers encryption, the loopback socket and decryption of the whole block. Both benchmarks
// start a SinkServer of their own and keep one block in flight at a time. The transport benchmark
// hands the work on its chain to the pump and sleeps in AckCounter until the answer arrives, while
// the raw one writes and reads on the benchmark thread. In both, the client connection has to
// close before the server is destroyed.
constexpr size_t kBlockSize = 4 * 1024 * 1024;

// Accepts TLS connections on 127.0.0.1 and answers every whole block it
// receives with one byte, so a sender knows the block went through.
class SinkServer {
public:
    // The listener and the port are set before the acceptor thread starts, so that thread needs no
    // lock to read them and port() is valid once the constructor returns.
    SinkServer() : identity_(TestPki::SelfSigned("bench")), context_(SSL_CTX_new(TLS_server_method())) {
        SSL_CTX_use_certificate(context_, identity_.certificate.get());
        SSL_CTX_use_PrivateKey(context_, identity_.key.get());
        const vopa::platform::testing::LoopbackListeningSocket listening = vopa::platform::testing::ListenOnLoopback(8);
        listener_ = listening.fd;
        port_ = listening.port;
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~SinkServer() {
        // On Linux a close alone does not wake a thread blocked in accept; the shutdown does, and
        // accept then fails and ends AcceptLoop.
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        // The acceptor goes first because it appends to workers_. Each worker then ends only when
        // its client has closed the connection, so a client still open here would block the join.
        acceptor_.join();
        for (auto& worker : workers_) worker.join();
        SSL_CTX_free(context_);
    }
    uint16_t port() const { return port_; }

private:
    void AcceptLoop() {
        for (;;) {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            workers_.emplace_back([this, fd] { Serve(fd); });
        }
    }
    void Serve(int fd) {
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::vector<char> buffer(256 * 1024);
            size_t inBlock = 0;
            for (;;) {
                const int got = SSL_read(ssl, buffer.data(), static_cast<int>(buffer.size()));
                if (got <= 0) break;
                inBlock += static_cast<size_t>(got);
                // What exceeds a block is carried over to the next read: with 4190000 bytes
                // counted, a read of 16384 makes 4206384, which sends one answer and leaves 12080.
                for (; inBlock >= kBlockSize; inBlock -= kBlockSize) SSL_write(ssl, "!", 1);
            }
        }
        SSL_free(ssl);
        // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it.
        close(fd);
    }

    TestIdentity identity_;
    SSL_CTX* context_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

const std::string& Block() {
    // Being static, the bytes outlive every output buffer that refers to them without a copy.
    static const std::string block(kBlockSize, 'x');
    return block;
}

// Counts the server's acknowledgements as they reach the TLS transport.
class AckCounter : public TransportUpdateHandler {
public:
    void OnTransportStateChanged(TransportBase*, int state, int) override {
        std::lock_guard lock(mutex_);
        state_ = state;
        changed_.notify_all();
    }
    static void OnInput(evbuffer* input, const evbuffer_cb_info* info, void* counter) {
        // Draining the buffer below is a change too and can call this again with nothing added;
        // such calls stop here.
        if (info->n_added == 0) return;
        auto* self = static_cast<AckCounter*>(counter);
        // An answer is one byte, so the buffer's length is the number of blocks acknowledged, even
        // when several arrive together.
        const size_t acks = evbuffer_get_length(input);
        evbuffer_drain(input, acks);
        std::lock_guard lock(self->mutex_);
        self->acks_ += acks;
        self->changed_.notify_all();
    }
    bool WaitConnected() {
        std::unique_lock lock(mutex_);
        // Any state other than connecting ends the wait, so a failed connection returns false at
        // once and only a silent one takes the full 10 seconds.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return state_ != kTransportConnecting; }) &&
               state_ == kTransportConnected;
    }
    void WaitAcks(size_t count) {
        std::unique_lock lock(mutex_);
        // The total is never reset, so the third block waits for a count of 3, and an answer that
        // came before the wait began still counts.
        changed_.wait(lock, [&] { return acks_ >= count; });
    }

private:
    // Guards state_ and acks_, which the transport callbacks write and the benchmark thread reads.
    // Both waits share changed_, so each checks its own condition after a wake-up.
    std::mutex mutex_;
    std::condition_variable changed_;
    int state_ = kTransportConnecting;
    size_t acks_ = 0;
};

void BM_TlsTransport(benchmark::State& state) {
    SinkServer server;
    auto log = vopa::Logger::Create()->GetComponent("bench");
    MessagePumpLibevent pump(log);
    pump.Start();
    AckCounter counter;
    std::unique_ptr<TransportAggregator> chain;
    SslTransport* tls = nullptr;
    // The transports use the pump's event base, so the chain is built, used and dropped in tasks
    // of the pump.
    pump.RunSync([&] {
        chain = std::make_unique<TransportAggregator>(log);
        auto tcp = std::make_unique<TcpTransport>(log, pump.GetEventBase());
        tcp->SetHost("127.0.0.1", server.port());
        auto owned = std::make_unique<SslTransport>(log, pump.GetEventBase());
        SslTransportOptions options;
        // The server's certificate is self-signed, so there is no issuer to check it against.
        options.acceptSelfIssued = true;
        owned->SetOptions(options);
        // The chain takes ownership below; this pointer is for use only until chain.reset().
        tls = owned.get();
        (void)chain->AddTransport(std::move(tcp));
        (void)chain->AddTransport(std::move(owned));
        // Set before Connect, so that WaitConnected misses no state change.
        chain->SetUpdateHandler(&counter);
        chain->Connect();
    });
    if (!counter.WaitConnected()) {
        state.SkipWithError("the TLS transport did not connect");
        return;
    }
    // No block has been sent yet, so no answer can arrive before this callback is in place.
    pump.RunSync([&] { evbuffer_add_cb(tls->GetInputBuffer(), &AckCounter::OnInput, &counter); });
    const bool byReference = state.range(0) != 0;
    size_t sent = 0;
    for (auto _ : state) {
        pump.RunAsync([&] {
            if (byReference) {
                // No cleanup function is needed, since the block is never freed while the
                // benchmark runs.
                evbuffer_add_reference(tls->GetOutputBuffer(), Block().data(), Block().size(), nullptr, nullptr);
            } else {
                evbuffer_add(tls->GetOutputBuffer(), Block().data(), Block().size());
            }
        });
        // Waiting for the answer to this block also means its task has run before the next is
        // posted.
        counter.WaitAcks(++sent);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlockSize));
    // Dropping the chain while the pump still runs closes the connection, which lets the server's
    // worker finish. The counter is declared before the chain and so outlives its callbacks.
    pump.RunSync([&] { chain.reset(); });
    pump.Quit();
}
// Argument 0: the caller copies each block in; 1: adds it by reference.
BENCHMARK(BM_TlsTransport)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RawOpenSslSocketNoDelay(benchmark::State& state) {
    SinkServer server;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int noDelay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.port());
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) != 1) {
        state.SkipWithError("the raw client did not connect");
        return;
    }
    char ack = 0;
    for (auto _ : state) {
        // Unless partial writes are enabled, SSL_write on a blocking socket returns after the
        // whole length, so one pass is the normal case; the offset covers a shorter write.
        for (size_t offset = 0; offset < kBlockSize;) {
            const int wrote = SSL_write(ssl, Block().data() + offset, static_cast<int>(kBlockSize - offset));
            if (wrote <= 0) break;
            offset += static_cast<size_t>(wrote);
        }
        // Blocks until the server has decrypted the whole block, the same end point as WaitAcks.
        SSL_read(ssl, &ack, 1);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlockSize));
    SSL_shutdown(ssl);
    SSL_free(ssl);
    close(fd);
    SSL_CTX_free(context);
}
// The server decrypts on another thread, so wall-clock time is what covers the whole exchange.
BENCHMARK(BM_RawOpenSslSocketNoDelay)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
