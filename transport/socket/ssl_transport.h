#pragma once

#include <openssl/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "transport/certificates/certificate_holder.h"
#include "transport/socket/buffer_event_pair.h"
#include "transport/socket/evbuffer_link.h"
#include "transport/transport_base.h"

struct bufferevent;
struct event_base;

namespace vopa {
class LogComponent;
}

// How an SslTransport judges the server, set before Connect.
struct SslTransportOptions {
    // A certificate whose issuer is its subject is accepted without a chain check.
    bool acceptSelfIssued = false;
    // Anonymous Diffie-Hellman suites (security level 0) for this connection
    // only, and a server without a certificate is accepted.
    bool anonymousAllowed = false;
    // With anonymousAllowed: nothing but the anonymous suites is offered.
    // Servers of anonymous TLS such as TigerVNC's take a certificate suite
    // when one is offered and then fail the handshake for want of one.
    bool anonymousOnly = false;
    bool tls12AtMost = false;
    // With a pinned certificate: any other certificate is refused at once.
    bool pinnedOnly = false;
    std::optional<std::array<uint8_t, 20>> expectedSha1;
    // For the server name indication and the chain check; cut to 255 characters.
    std::string hostName;
    // DER; empty when none is pinned.
    std::string pinnedCertificate;
    // Told the DER of the server's certificate once it is accepted; pump thread.
    std::function<void(const std::string& der)> certificateAccepted;
};

// A TLS client over the buffers of the transport below: the lower pair is
// joined to a bufferevent pair, an OpenSSL filter runs over its other end,
// and the layer above reads and writes plaintext through this transport's
// own buffers. Connected only once the server's certificate is accepted.
class SslTransport : public TransportBase {
public:
    static constexpr int kCertificateRejectedError = 1;
    // The buffer pair or the TLS filter could not be made.
    static constexpr int kSetupFailedError = 2;
    static constexpr int kTimedOutError = 10060;

    SslTransport(const std::shared_ptr<vopa::LogComponent>& parentLog, event_base* base);
    ~SslTransport() override;

    void SetOptions(SslTransportOptions options);

    void Connect() override;
    // Reports the disconnect and stops taking bytes from below.
    void Disconnect() override;
    void GetBuffers(evbuffer** input, evbuffer** output) override;
    int GetTypeId() override { return kSslTransportId; }
    void SetLowerBuffers(evbuffer* input, evbuffer* output) override;

private:
    static void OnEvent(bufferevent* bev, short events, void* transport);
    void HandleEvent(short events);
    bool VerifyServerCertificate();
    bool VerifyPresentedCertificate(SSL* ssl, X509* certificate);
    // Joins the upper buffers to `bev`'s buffers (none when null).
    void LinkUpper(bufferevent* bev);
    void ReleaseFilter();

    const std::shared_ptr<vopa::LogComponent> log_;
    event_base* const base_;
    SslTransportOptions options_;
    CertificateHolder pinned_;
    evbuffer* upperInput_ = nullptr;
    evbuffer* upperOutput_ = nullptr;
    BufferEventPair pair_;
    bufferevent* underlying_ = nullptr;
    bufferevent* filter_ = nullptr;
    SSL* ssl_ = nullptr;
    EvBufferLink toUpper_;
    EvBufferLink fromUpper_;
};
