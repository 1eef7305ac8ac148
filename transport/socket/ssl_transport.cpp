/*
 * Runs a TLS client over a lower transport's buffers and offers plaintext through two buffers of
 * its own. SetLowerBuffers joins the pair and lets bytes through unchanged; Connect then lays an
 * OpenSSL filter over the pair and links the upper buffers to the filter instead. From there the
 * filter's events drive the state: a finished handshake leads to the certificate checks, and their
 * verdict, an error, an end of stream or a timeout becomes the reported state. Options are read
 * during Connect and the checks, so they must be set before.
 */
#include "transport/socket/ssl_transport.h"

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/bufferevent_ssl.h>
#include <event2/event.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/logging/log.h"
#include "platform/x509/stapled_ocsp.h"
#include "transport/certificates/certificate_chain.h"

namespace {

constexpr size_t kMaxSingleTransfer = 524288;
constexpr size_t kMaxHostLength = 255;

// One client context for the process; read-only once made.
SSL_CTX* ClientContext() {
    static std::once_flag once;
    static SSL_CTX* context = nullptr;
    std::call_once(once, [] {
        context = SSL_CTX_new(TLS_client_method());
        // The once flag counts as used even when this fails, so later calls get null again and
        // Connect reports kSetupFailedError.
        if (!context) return;
        SSL_CTX_set_options(context, SSL_OP_ALL | SSL_OP_NO_SSLv3);
        vopa::platform::RequestStapledOcsp(context);
    });
    return context;
}

evbuffer* NewLockedBuffer() {
    evbuffer* buffer = evbuffer_new();
    if (buffer) evbuffer_enable_locking(buffer, nullptr);
    return buffer;
}

}  // namespace

SslTransport::SslTransport(const std::shared_ptr<vopa::LogComponent>& parentLog, event_base* base)
    : log_(parentLog->CreateChild("net_ssl")), base_(base) {}

// The filter goes before the pair it runs over. LinkUpper is called again because ReleaseFilter
// returns early when only the pass-through links exist, and the callback on upperOutput_ must be
// gone before that buffer is freed.
SslTransport::~SslTransport() {
    ReleaseFilter();
    LinkUpper(nullptr);
    pair_.Reset();
    if (upperInput_) evbuffer_free(upperInput_);
    if (upperOutput_) evbuffer_free(upperOutput_);
}

void SslTransport::SetOptions(SslTransportOptions options) {
    options_ = std::move(options);
    options_.hostName.resize(std::min(options_.hostName.size(), kMaxHostLength));
    pinned_.FreeCertificate();
    if (!options_.pinnedCertificate.empty()) {
        // d2i_X509 advances the pointer it is given, so it gets a local one.
        const auto* bytes = reinterpret_cast<const unsigned char*>(options_.pinnedCertificate.data());
        pinned_.Reset(d2i_X509(nullptr, &bytes, static_cast<long>(options_.pinnedCertificate.size())));
    }
}

void SslTransport::GetBuffers(evbuffer** input, evbuffer** output) {
    *input = upperInput_;
    *output = upperOutput_;
}

// Both old links go even when `bev` is null; plaintext written after that waits in upperOutput_
// until the next link moves it on.
void SslTransport::LinkUpper(bufferevent* bev) {
    toUpper_.Unlink();
    fromUpper_.Unlink();
    if (!bev) return;
    toUpper_.Link(bufferevent_get_input(bev), upperInput_);
    fromUpper_.Link(upperOutput_, bufferevent_get_output(bev));
}

// The filter is made with option flags 0 and so owns neither the SSL nor the pair's end: the SSL
// is freed here, while underlying_ stays for another filter.
void SslTransport::ReleaseFilter() {
    if (!filter_) return;
    LinkUpper(nullptr);
    bufferevent_free(filter_);
    filter_ = nullptr;
    SSL_free(ssl_);
    ssl_ = nullptr;
}

void SslTransport::SetLowerBuffers(evbuffer* input, evbuffer* output) {
    // Made once and kept across reconnects, so pointers handed out by GetBuffers stay valid.
    if (!upperInput_) {
        upperInput_ = NewLockedBuffer();
        upperOutput_ = NewLockedBuffer();
    }
    // The old filter runs over the old pair: both go before the new pair comes.
    ReleaseFilter();
    underlying_ = pair_.Attach(base_, input, output);
    // Until Connect the bytes pass through unchanged.
    LinkUpper(underlying_);
}

void SslTransport::Connect() {
    VOPA_LOG_INFO(log_, "Connecting...");
    ReleaseFilter();
    SSL_CTX* context = ClientContext();
    if (context && underlying_) ssl_ = SSL_new(context);
    if (ssl_) {
        if (options_.tls12AtMost) SSL_set_max_proto_version(ssl_, TLS1_2_VERSION);
        if (options_.anonymousAllowed) {
            SSL_set_security_level(ssl_, 0);
            SSL_set_cipher_list(ssl_, options_.anonymousOnly ? "aNULL:@SECLEVEL=0" : "ADH@SECLEVEL=0:ALL");
        }
        if (!options_.hostName.empty()) SSL_set_tlsext_host_name(ssl_, options_.hostName.c_str());
        filter_ = bufferevent_openssl_filter_new(base_, underlying_, ssl_, BUFFEREVENT_SSL_CONNECTING, 0);
    }
    // Reported before the setup is judged, so a failed setup still shows as connecting followed by
    // disconnected.
    SetState(kTransportConnecting, kTransportNoError);
    if (!filter_) {
        VOPA_LOG_ERROR(log_, "Cannot set up TLS over the lower transport");
        SSL_free(ssl_);
        ssl_ = nullptr;
        SetState(kTransportDisconnected, kSetupFailedError);
        return;
    }
    bufferevent_setcb(filter_, nullptr, nullptr, &SslTransport::OnEvent, this);
    bufferevent_set_max_single_read(filter_, kMaxSingleTransfer);
    bufferevent_set_max_single_write(filter_, kMaxSingleTransfer);
    // Replaces the pass-through links, so plaintext now enters the filter and no longer the pair
    // directly.
    LinkUpper(filter_);
    bufferevent_enable(filter_, EV_READ | EV_WRITE);
}

// After a failure the state is already disconnected and no second report goes out, but the lower
// buffers are let go all the same. The filter stays until the next Connect, SetLowerBuffers or
// destruction.
void SslTransport::Disconnect() {
    if (GetState() != kTransportDisconnected) {
        VOPA_LOG_INFO(log_, "Disconnecting...");
        SetState(kTransportDisconnected, kTransportNoError);
    }
    // The lower buffers may be replaced or freed by the lower transport's next Connect.
    pair_.DetachFromLower();
}

void SslTransport::OnEvent(bufferevent*, short events, void* transport) {
    static_cast<SslTransport*>(transport)->HandleEvent(events);
}

void SslTransport::HandleEvent(short events) {
    if (events & BEV_EVENT_CONNECTED) {
        VOPA_LOG_DEBUG(log_, "Connected");
        NotifyEvent(0, nullptr);
        if (VerifyServerCertificate()) {
            SetState(kTransportConnected, kTransportNoError);
        } else {
            SetState(kTransportDisconnected, kCertificateRejectedError);
        }
    } else if (events & BEV_EVENT_ERROR) {
        VOPA_LOG_DEBUG(log_, "Error | Error Read | Error Write");
        // The filter hands its errors back newest first.
        const unsigned long code = bufferevent_get_openssl_error(filter_);
        // Empties the filter's list, so a later event does not report errors left over from this
        // one.
        while (bufferevent_get_openssl_error(filter_) != 0) {
        }
        char text[256] = "";
        ERR_error_string_n(code, text, sizeof text);
        VOPA_LOG_DEBUG(log_, "Error {} ({})", text, code);
        SetState(kTransportDisconnected, static_cast<int>(code));
    } else if (events & BEV_EVENT_EOF) {
        VOPA_LOG_DEBUG(log_, "EOF");
        SetState(kTransportDisconnected, kTransportNoError);
    } else if (events & BEV_EVENT_TIMEOUT) {
        VOPA_LOG_DEBUG(log_, "Timeout");
        SetState(kTransportDisconnected, kTimedOutError);
    }
}

bool SslTransport::VerifyServerCertificate() {
    SSL* ssl = bufferevent_openssl_get_ssl(filter_);
    X509* certificate = SSL_get1_peer_certificate(ssl);
    VOPA_LOG_INFO(log_, "Protocol: {}, Cipher: {}", SSL_get_version(ssl), SSL_get_cipher_name(ssl));
    if (!certificate) {
        VOPA_LOG_DEBUG(log_, "Server did not send certificate");
        return options_.anonymousAllowed;
    }
    const bool accepted = VerifyPresentedCertificate(ssl, certificate);
    if (accepted && options_.certificateAccepted) {
        unsigned char* der = nullptr;
        // With a null pointer i2d_X509 allocates the output, which is why OPENSSL_free follows; on
        // failure that pointer is still null, which it accepts.
        const int length = i2d_X509(certificate, &der);
        if (length > 0) options_.certificateAccepted(std::string(reinterpret_cast<const char*>(der), length));
        OPENSSL_free(der);
    }
    X509_free(certificate);
    return accepted;
}

// The order decides. A matching pin accepts at once, even against a wrong expectedSha1. A digest
// can only refuse: a matching one still leaves the self-issued or chain check to pass.
bool SslTransport::VerifyPresentedCertificate(SSL* ssl, X509* certificate) {
    if (!pinned_.empty()) {
        CertificateHolder presented(X509_dup(certificate));
        // Without the empty check, two certificates with no encoding would compare equal.
        if (!pinned_.Der().empty() && pinned_.Der() == presented.Der()) return true;
        if (options_.pinnedOnly) return false;
    }
    if (options_.expectedSha1) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (X509_digest(certificate, EVP_sha1(), digest, &length) != 1 || length != options_.expectedSha1->size() ||
            std::memcmp(digest, options_.expectedSha1->data(), length) != 0) {
            VOPA_LOG_ERROR(log_, "Sha1 digest mismatch");
            return false;
        }
    }
    // Placed after the digest check, so an expected digest binds self-issued certificates too.
    if (options_.acceptSelfIssued && (X509_get_extension_flags(certificate) & EXFLAG_SI)) return true;
    CertificateChain chain;
    chain.ignoreRevocationFailures = true;
    CopyCertificateChain(chain, SSL_get_peer_cert_chain(ssl));
    if (options_.hostName.empty()) {
        // Trusting any chain for any name would let anyone holding a
        // certificate of a trusted issuer stand in for the computer.
        VOPA_LOG_ERROR(log_, "No host name to check the server certificate against");
        return false;
    }
    if (!VerifyCertificateChain(chain, options_.hostName)) {
        VOPA_LOG_ERROR(log_, "Could not verify cert chain hostname: {}", options_.hostName);
        return false;
    }
    return true;
}
