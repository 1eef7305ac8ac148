#pragma once

// Test support (header only): drives a VncTestConnection over a TCP
// connection to a server on 127.0.0.1, with bounded waits.

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "protocol/vnc/recording_vnc_callbacks.h"
#include "protocol/vnc/vnc_security.h"

namespace vopa::testing {

// How the driver runs TLS when the security negotiation asks for it: the
// anonymous subtypes with anonymous Diffie-Hellman at most TLS 1.2, the
// certificate-checked ones against `caFile` for `hostName`.
struct VncTlsOptions {
    std::string caFile;
    std::string hostName = "localhost";
};

class VncSocketDriver {
public:
    explicit VncSocketDriver(VncTestConnection& connection, VncTlsOptions tls = {})
        : connection_(connection), tlsOptions_(std::move(tls)) {}
    ~VncSocketDriver() {
        if (ssl_) SSL_free(ssl_);
        if (sslContext_) SSL_CTX_free(sslContext_);
        if (socket_ >= 0) close(socket_);
    }
    VncSocketDriver(const VncSocketDriver&) = delete;
    VncSocketDriver& operator=(const VncSocketDriver&) = delete;

    // Connects to 127.0.0.1:port, retrying for at most `limit` while the
    // server starts.
    bool Connect(uint16_t port, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
            close(socket_);
            socket_ = -1;
            if (std::chrono::steady_clock::now() > deadline) return false;
            usleep(20000);
        }
    }

    // Exchanges bytes until `done` holds, the context fails, the server
    // closes or `limit` passes; true when `done` held.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (!Flush()) return done();
            if (done()) return true;
            if (failed || closed) return false;
            if (connection_.context.state == kVncStartTls && !ssl_) {
                if (!StartTls()) {
                    tlsFailed = failed = true;
                    return false;
                }
                failed = vnc_security_tls_established(&connection_.context) < 0 || connection_.Feed("") < 0;
                continue;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd readable{socket_, POLLIN, 0};
            const bool buffered = ssl_ && SSL_pending(ssl_) > 0;
            if (!buffered && (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)) {
                return done();
            }
            char buffer[65536];
            const ssize_t count = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : recv(socket_, buffer, sizeof buffer, 0);
            if (count <= 0) {
                closed = true;
                continue;
            }
            received += static_cast<size_t>(count);
            if (connection_.Feed(std::string_view(buffer, static_cast<size_t>(count))) < 0) failed = true;
        }
    }

    // Runs until ServerInit has been handled; false when the connection
    // failed, closed or took too long.
    bool RunUntilConnected() {
        return RunUntil([this] { return connection_.context.state == kVncConnected; });
    }

    // Sends what the context has produced.
    bool Flush() {
        const std::string bytes = connection_.callbacks.TakeSent();
        size_t written = 0;
        while (written < bytes.size()) {
            const size_t left = bytes.size() - written;
            const ssize_t count = ssl_ ? SSL_write(ssl_, bytes.data() + written, static_cast<int>(left))
                                       : send(socket_, bytes.data() + written, left, MSG_NOSIGNAL);
            if (count <= 0) return false;
            written += static_cast<size_t>(count);
        }
        return true;
    }

    bool failed = false;
    bool closed = false;
    bool tlsFailed = false;
    size_t received = 0;

private:
    // TLS over the connection, as the selected security wants it; blocking,
    // with the socket's own time-outs.
    bool StartTls() {
        sslContext_ = SSL_CTX_new(TLS_client_method());
        if (!sslContext_) return false;
        if (vnc_security_tls_verifies_server(&connection_.context)) {
            SSL_CTX_set_verify(sslContext_, SSL_VERIFY_PEER, nullptr);
            if (SSL_CTX_load_verify_locations(sslContext_, tlsOptions_.caFile.c_str(), nullptr) != 1) return false;
        } else {
            SSL_CTX_set_max_proto_version(sslContext_, TLS1_2_VERSION);
            if (SSL_CTX_set_cipher_list(sslContext_, "aNULL:@SECLEVEL=0") != 1) return false;
        }
        ssl_ = SSL_new(sslContext_);
        if (!ssl_) return false;
        if (vnc_security_tls_verifies_server(&connection_.context)) {
            SSL_set1_host(ssl_, tlsOptions_.hostName.c_str());
            SSL_set_tlsext_host_name(ssl_, tlsOptions_.hostName.c_str());
        }
        timeval limit{10, 0};
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        SSL_set_fd(ssl_, socket_);
        return SSL_connect(ssl_) == 1;
    }

    VncTestConnection& connection_;
    VncTlsOptions tlsOptions_;
    int socket_ = -1;
    SSL_CTX* sslContext_ = nullptr;
    SSL* ssl_ = nullptr;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
inline uint16_t FreeLoopbackPort() {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

}  // namespace vopa::testing
