#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/streams/byte_input_stream.h"
#include "base/streams/byte_output_stream.h"
#include "platform/rtc/system_certificate_verifier.h"
#include "platform/rtc/tls_client_context.h"
#include "rtc_base/proxy_info.h"
#include "rtc_base/socket.h"
#include "rtc_base/socket_address.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace rtc {
class SSLAdapter;
}

namespace vopa {

class LogComponent;

// The byte pipe under the Connect stream: one TCP connection, optionally
// through an HTTPS or SOCKS5 proxy, optionally inside TLS. Made, used and
// destroyed on one rtc::Thread, whose socket server provides the socket.
// Its input face is the receive buffer the framing reads; its output face
// queues bytes and sends them as the connection allows.
class ConnectSocket : public ByteInputStream, public ByteOutputStream, public sigslot::has_slots<> {
public:
    enum class State : int32_t { Closed = 0, Open = 3, TlsConnecting = 4, TlsOpen = 5 };

    explicit ConnectSocket(const std::shared_ptr<LogComponent>& parent);
    ConnectSocket(const ConnectSocket&) = delete;
    ConnectSocket& operator=(const ConnectSocket&) = delete;
    // Reports an open connection closed before it goes.
    ~ConnectSocket() override;

    // Prepares a new connection: closes the one before, drops every byte
    // queued for it either way, and makes a fresh socket.
    bool Init(bool useTls, const rtc::ProxyInfo& proxy);
    // Accept any certificate and host name: development services only.
    void SetIgnoreCertificate(bool ignore) { ignoreCertificate_ = ignore; }
    // True while the connection is under way; a host name is resolved by
    // the socket and is the name the service's certificate must carry.
    bool Connect(const rtc::SocketAddress& address);
    // Closes and reports it; false when already closed.
    bool Close();

    // Moves what the connection has received into the receive buffer, at
    // most `limit` bytes; the number moved, 0 when nothing was waiting or the
    // connection turned out closed (then reported closed).
    size_t Receive(size_t limit);

    // Queues the bytes and sends what the connection takes now; false, with
    // nothing queued, unless the connection is open.
    bool Write(const void* data, uint64_t length) override;

    using ByteInputStream::Data;
    const uint8_t* Data() override { return reinterpret_cast<const uint8_t*>(receiveBuffer_.data()); }
    uint64_t Available() override { return receiveBuffer_.size(); }
    void Consume(uint64_t count) override { receiveBuffer_.erase(0, count); }

    State state() const { return state_; }
    bool IsOpen() const { return state_ == State::Open || state_ == State::TlsOpen; }
    // The error the last close came with (an errno, or a name-resolution
    // code below 0); 0 for an orderly close.
    int GetError() const { return lastError_; }

    sigslot::signal0<> SignalConnected;
    sigslot::signal0<> SignalRead;
    sigslot::signal0<> SignalClosed;

private:
    bool StartTls(const std::string& hostName);
    void OnConnectEvent(rtc::Socket* socket);
    void OnReadEvent(rtc::Socket* socket);
    void OnWriteEvent(rtc::Socket* socket);
    void OnCloseEvent(rtc::Socket* socket, int error);
    void Flush();

    const std::shared_ptr<LogComponent> log_;
    const std::unique_ptr<platform::SystemCertificateVerifier> verifier_ =
        std::make_unique<platform::SystemCertificateVerifier>();
    // Shared by the TLS adapters of every connection; outlives them.
    const std::unique_ptr<rtc::OpenSSLSessionCache> tlsContext_ = platform::MakeTlsClientContext();
    // The outermost socket: TLS over the proxy over TCP, as configured.
    std::unique_ptr<rtc::Socket> socket_;
    rtc::SSLAdapter* tls_ = nullptr;  // inside socket_ when TLS is used
    State state_ = State::Closed;
    std::string sendBuffer_;
    std::string receiveBuffer_;
    bool useTls_ = true;
    bool ignoreCertificate_ = false;
    int lastError_ = 0;
};

}  // namespace vopa
