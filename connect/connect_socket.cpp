/*
 * Carries bytes over one libwebrtc socket and turns its events into SignalConnected, SignalRead
 * and SignalClosed. Init comes first and builds the chain of TCP, proxy and TLS sockets; Connect
 * then starts it, and OnConnectEvent marks it open. Written bytes wait in sendBuffer_, which Flush
 * empties as far as it can on each Write and when the socket turns writable, while received bytes
 * reach receiveBuffer_ only when the owner calls Receive. Failures met while reading or sending go
 * through OnCloseEvent, like the socket's own close event.
 */
#include "connect/connect_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "base/logging/log.h"
#include "rtc_base/openssl_adapter.h"
#include "rtc_base/socket_adapters.h"
#include "rtc_base/socket_server.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

// Such an error is no failure: the work goes on when the socket raises its next event.
bool IsUnderWay(int error) { return rtc::IsBlockingError(error) || error == EINPROGRESS; }

// The socket closes with getaddrinfo's (negative) code when the name does not
// resolve; the TLS adapter's -1 for a failed record is not one of them.
bool IsResolverFailure(int error) {
    switch (error) {
    case EAI_NONAME:
    case EAI_AGAIN:
    case EAI_FAIL:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
        return true;
    default:
        return false;
    }
}

}  // namespace

ConnectSocket::ConnectSocket(const std::shared_ptr<LogComponent>& parent)
    : log_(parent->CreateChild("connectsocket")) {}

ConnectSocket::~ConnectSocket() {
    if (socket_ && state_ != State::Closed && socket_->Close() == 0) {
        state_ = State::Closed;
        SignalClosed();
    }
}

bool ConnectSocket::Init(bool useTls, const rtc::ProxyInfo& proxy) {
    Close();
    // Close() returns early while state_ is Closed, which a plain TCP connect still under way
    // leaves it at, so that socket is closed here.
    if (socket_) socket_->Close();
    socket_.reset();
    tls_ = nullptr;

    rtc::Socket* socket = rtc::Thread::Current()->socketserver()->CreateSocket(AF_INET, SOCK_STREAM);
    if (!socket) {
        VOPA_LOG_ERROR(log_, "Could not get create TCP socket. Check firewall settings.");
        return false;
    }
    // Each adapter takes ownership of the socket it wraps, so freeing the outermost frees the
    // chain. TLS goes on last, which makes the handshake run with the service, through the proxy.
    if (proxy.type == rtc::PROXY_HTTPS) {
        socket = new rtc::AsyncHttpsProxySocket(socket, "", proxy.address, proxy.username, proxy.password);
    } else if (proxy.type == rtc::PROXY_SOCKS5) {
        socket = new rtc::AsyncSocksProxySocket(socket, proxy.address, proxy.username, proxy.password);
    }
    useTls_ = useTls;
    if (useTls_) {
        auto* tls = new rtc::OpenSSLAdapter(socket, tlsContext_.get(), verifier_.get());
        tls_ = tls;
        socket = tls;
    }
    socket_.reset(socket);
    socket_->SignalReadEvent.connect(this, &ConnectSocket::OnReadEvent);
    socket_->SignalWriteEvent.connect(this, &ConnectSocket::OnWriteEvent);
    socket_->SignalConnectEvent.connect(this, &ConnectSocket::OnConnectEvent);
    socket_->SignalCloseEvent.connect(this, &ConnectSocket::OnCloseEvent);
    sendBuffer_.clear();
    receiveBuffer_.clear();
    state_ = State::Closed;
    return true;
}

bool ConnectSocket::Connect(const rtc::SocketAddress& address) {
    if (!socket_) return false;
    // The adapter holds the handshake back until the connection below it is up, and state_ must
    // already be TlsConnecting when the connect event comes.
    if (useTls_ && !StartTls(address.hostname())) return false;
    if (socket_->Connect(address) >= 0) return true;
    return IsUnderWay(socket_->GetError());
}

bool ConnectSocket::StartTls(const std::string& hostName) {
    tls_->SetIgnoreBadCert(ignoreCertificate_);
    if (tls_->StartSSL(hostName) != 0) return false;
    state_ = State::TlsConnecting;
    return true;
}

bool ConnectSocket::Close() {
    // TlsConnecting gets past this check, so a handshake given up midway is reported closed
    // although SignalConnected never came.
    if (state_ == State::Closed) return false;
    if (!socket_ || socket_->Close() != 0) return false;
    state_ = State::Closed;
    SignalClosed();
    return true;
}

size_t ConnectSocket::Receive(size_t limit) {
    if (!socket_ || limit == 0) return 0;
    const size_t before = receiveBuffer_.size();
    // Grows by the limit, then trims to what came: with 10 bytes held and a limit of 4096, 100
    // received bytes leave 110, and an error leaves the 10.
    receiveBuffer_.resize(before + limit);
    const int count = socket_->Recv(receiveBuffer_.data() + before, limit, nullptr);
    receiveBuffer_.resize(before + static_cast<size_t>(std::max(count, 0)));
    if (count > 0) return static_cast<size_t>(count);
    // End of stream (and the TLS adapter's close_notify) reads as would-block:
    // the close comes as its own event once the bytes before it are read.
    const int error = count == 0 ? 0 : socket_->GetError();
    if (state_ != State::Closed && !IsUnderWay(error)) OnCloseEvent(socket_.get(), error);
    return 0;
}

bool ConnectSocket::Write(const void* data, uint64_t length) {
    if (!IsOpen()) return false;
    // True means queued, not sent: a send failure shows up as SignalClosed, possibly before this
    // returns.
    sendBuffer_.append(static_cast<const char*>(data), length);
    Flush();
    return true;
}

void ConnectSocket::OnConnectEvent(rtc::Socket* /*socket*/) {
    // With TLS this event comes after the handshake, not after the TCP connect.
    if (state_ == State::TlsConnecting) {
        state_ = State::TlsOpen;
        SignalConnected();
        return;
    }
    socket_->SetOption(rtc::Socket::OPT_NODELAY, 1);
    state_ = State::Open;
    SignalConnected();
}

void ConnectSocket::OnReadEvent(rtc::Socket* /*socket*/) { SignalRead(); }

void ConnectSocket::OnWriteEvent(rtc::Socket* /*socket*/) { Flush(); }

void ConnectSocket::Flush() {
    while (!sendBuffer_.empty()) {
        const int sent = socket_->Send(sendBuffer_.data(), sendBuffer_.size());
        // A partial send keeps the rest: of 1000 bytes with 600 taken, 400 stay queued for the
        // next write event.
        if (sent < 1) break;
        sendBuffer_.erase(0, static_cast<size_t>(sent));
    }
    if (sendBuffer_.empty()) return;
    const int error = socket_->GetError();
    if (IsUnderWay(error)) return;
    VOPA_LOG_ERROR(log_, "Send error: {}", error);
    if (state_ != State::Closed) OnCloseEvent(socket_.get(), error);
}

void ConnectSocket::OnCloseEvent(rtc::Socket* /*socket*/, int error) {
    // The state and error are set before the signal, so its handlers already see the connection as
    // closed.
    state_ = State::Closed;
    lastError_ = error;
    if (IsResolverFailure(error)) VOPA_LOG_ERROR(log_, "Unable to resolve hostname");
    SignalClosed();
}

}  // namespace vopa
