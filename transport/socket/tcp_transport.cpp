/*
 * Resolves a host name to a list of socket addresses and opens a TCP connection to the first one
 * that accepts, reporting progress through events and states. Connect does the lookup, fills
 * addresses_ and starts the first try; later results arrive through the bufferevent's callback. A
 * failed try, whether it fails at once or later, goes through AddressFailed, which moves on to the
 * next address or reports the disconnect. nextAddress_ is the cursor these steps share, and bev_
 * is replaced for each try. SetHost has to come before Connect.
 */
#include "transport/socket/tcp_transport.h"

#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/util.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cerrno>
#include <cstring>

#include "base/logging/log.h"
#include "platform/socket_error.h"

namespace {

constexpr size_t kMaxSingleTransfer = 524288;
constexpr int kWouldBlock = 10035;

}  // namespace

TcpTransport::TcpTransport(const std::shared_ptr<vopa::LogComponent>& parentLog, event_base* base)
    : log_(parentLog->CreateChild("net_tcp")), base_(base) {}

TcpTransport::~TcpTransport() { FreeBufferEvent(); }

void TcpTransport::SetHost(const std::string& host, uint16_t port) {
    host_ = host.substr(0, kMaxHostLength);
    port_ = port;
}

// Freeing also closes the socket, because the bufferevent is made with BEV_OPT_CLOSE_ON_FREE.
// Resetting bev_ to null makes a repeated call harmless and makes Socket() return -1.
void TcpTransport::FreeBufferEvent() {
    if (bev_) bufferevent_free(bev_);
    bev_ = nullptr;
}

void TcpTransport::Connect() {
    FreeBufferEvent();
    VOPA_LOG_INFO(log_, "Connecting to: {}:{}", host_, port_);
    SetState(kTransportConnecting, kTransportNoError);
    VOPA_LOG_INFO(log_, "Resolving host: {}:{}", host_, port_);
    const std::string portText = std::to_string(port_);
    NotifyEvent(0, host_.c_str());

    evutil_addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    evutil_addrinfo* resolved = nullptr;
    // This lookup is synchronous: the calling thread waits here until the resolver answers.
    const int result = evutil_getaddrinfo(host_.c_str(), portText.c_str(), &hints, &resolved);
    if (result != 0) {
        VOPA_LOG_ERROR(log_, "DNS lookup failed for hostname: {} ({})", host_, result);
        SetState(kTransportDisconnected, kNameNotResolvedError);
        return;
    }
    // The list and its cursor are reset together, so a reconnect starts again at the first
    // address.
    addresses_.clear();
    nextAddress_ = 0;
    for (const evutil_addrinfo* entry = resolved; entry; entry = entry->ai_next) {
        Address address{};
        // An address larger than the storage is skipped, since the copy below would run past it.
        if (entry->ai_addrlen > sizeof address.storage) continue;
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = static_cast<socklen_t>(entry->ai_addrlen);
        addresses_.push_back(address);
    }
    evutil_freeaddrinfo(resolved);
    // The cursor is 0 here, so false can only mean that the list is empty.
    if (!ConnectToNextAddress()) {
        VOPA_LOG_ERROR(log_, "DNS lookup failed for hostname: {} (no address)", host_);
        SetState(kTransportDisconnected, kNameNotResolvedError);
    }
}

// True means that an address was left to try, not that the try worked; an immediate failure has by
// then gone through AddressFailed.
bool TcpTransport::ConnectToNextAddress() {
    if (nextAddress_ >= addresses_.size()) return false;
    const Address& address = addresses_[nextAddress_++];
    FreeBufferEvent();
    VOPA_LOG_INFO(log_, "Connecting...");
    NotifyEvent(1, host_.c_str());
    bev_ = bufferevent_socket_new(base_, -1, BEV_OPT_CLOSE_ON_FREE | BEV_OPT_THREADSAFE);
    if (!bev_) {
        AddressFailed(vopa::platform::LastSocketError());
        return true;
    }
    bufferevent_setcb(bev_, nullptr, nullptr, &TcpTransport::OnEvent, this);
    bufferevent_set_max_single_read(bev_, kMaxSingleTransfer);
    bufferevent_set_max_single_write(bev_, kMaxSingleTransfer);
    if (bufferevent_socket_connect(bev_, reinterpret_cast<const sockaddr*>(&address.storage),
                                   static_cast<int>(address.length)) != 0) {
        AddressFailed(vopa::platform::LastSocketError());
        return true;
    }
    // The descriptor exists only after bufferevent_socket_connect has created the socket, so the
    // options cannot be set earlier.
    const int fd = Socket();
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

// Another address is tried only while connecting; an error on an established connection ends it
// even if untried addresses remain. The cursor already counts the address just tried: with two
// addresses it is 1 after the first failure, so 1 < 2 tries the second, and 2 after that, which
// reports the error. The state stays at connecting between tries.
void TcpTransport::AddressFailed(int error) {
    if (GetState() == kTransportConnecting && nextAddress_ < addresses_.size()) {
        VOPA_LOG_INFO(log_, "Address {} of {} failed with {}, trying the next", nextAddress_, addresses_.size(),
                      error);
        ConnectToNextAddress();
        return;
    }
    SetState(kTransportDisconnected, error);
}

int TcpTransport::Socket() const { return bev_ ? static_cast<int>(bufferevent_getfd(bev_)) : -1; }

void TcpTransport::OnEvent(bufferevent*, short events, void* transport) {
    // Read before anything else, as a later call could overwrite the thread's last error.
    const int error = vopa::platform::LastSocketError();
    static_cast<TcpTransport*>(transport)->HandleEvent(events, error);
}

void TcpTransport::HandleEvent(short events, int error) {
    if (events & BEV_EVENT_CONNECTED) {
        VOPA_LOG_ERROR(log_, "Connected");
        bufferevent_enable(bev_, EV_READ | EV_WRITE);
        SetState(kTransportConnected, kTransportNoError);
    } else if (events & BEV_EVENT_ERROR) {
        const int fd = Socket();
        // Zero or would-block does not tell why the connection failed, so the socket is asked for
        // its pending error. That one is an errno value and has to be translated, while `error`
        // already holds a Windows number.
        if ((error == kWouldBlock || error == 0) && fd >= 0) {
            int pending = 0;
            socklen_t length = sizeof pending;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending != 0) {
                error = vopa::platform::WinsockErrorFromErrno(pending);
            }
        }
        VOPA_LOG_ERROR(log_, "SocketError - {}", error);
        AddressFailed(error);
    } else if (events & BEV_EVENT_EOF) {
        VOPA_LOG_ERROR(log_, "EOF");
        SetState(kTransportDisconnected, kTransportNoError);
    } else if (events & BEV_EVENT_TIMEOUT) {
        VOPA_LOG_ERROR(log_, "Timeout");
        SetState(kTransportDisconnected, kTimedOutError);
    }
}

void TcpTransport::Disconnect() {
    if (GetState() == kTransportDisconnected) return;
    VOPA_LOG_INFO(log_, "Force disconnect");
    // Nothing more is read into buffers no one will drain.
    if (bev_) bufferevent_disable(bev_, EV_READ | EV_WRITE);
    SetState(kTransportDisconnected, kTransportNoError);
}

// Both are null while there is no bufferevent. The buffers belong to it, so pointers fetched
// earlier die when Connect or a try of the next address replaces it.
void TcpTransport::GetBuffers(evbuffer** input, evbuffer** output) {
    *input = bev_ ? bufferevent_get_input(bev_) : nullptr;
    *output = bev_ ? bufferevent_get_output(bev_) : nullptr;
}

bool TcpTransport::GetLocalAddress(sockaddr_storage* address) {
    return QueryAddress(&getsockname, "getsockname", address);
}

bool TcpTransport::GetRemoteAddress(sockaddr_storage* address) {
    return QueryAddress(&getpeername, "getpeername", address);
}

// The result goes through a local copy, so the caller's struct stays unchanged on failure. Without
// a bufferevent the descriptor is -1 and the query itself fails.
bool TcpTransport::QueryAddress(AddressQuery query, const char* name, sockaddr_storage* address) {
    sockaddr_storage found{};
    socklen_t length = sizeof found;
    if (query(Socket(), reinterpret_cast<sockaddr*>(&found), &length) != 0) {
        VOPA_LOG_ERROR(log_, "{} failed: {}", name, vopa::platform::LastSocketError());
        return false;
    }
    *address = found;
    return true;
}
