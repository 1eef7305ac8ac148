/*
 * Exercises SslTransport against openssl s_server processes and against a fake lower transport.
 * The server cases put a TcpTransport and an SslTransport under one TransportAggregator, connect
 * it on the pump thread and compare the recorded reports, each a type id, a state and an error.
 * Where data matters, Exchange writes a line and expects it back reversed, which shows that
 * plaintext passes both ways. The chain is built, used and destroyed through OnPump while the test
 * thread waits for results. Certificates and their files are shared through static members that
 * must exist before a case reads its options.
 */
#include "transport/socket/ssl_transport.h"

#include <event2/buffer.h>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/pump/message_pump_libevent.h"
#include "base/testing/capture_sink.h"
#include "platform/testing/ocsp_response.h"
#include "platform/testing/openssl_server.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"
#include "transport/session_manager.h"
#include "transport/socket/tcp_transport.h"
#include "transport/testing/fake_transport.h"
#include "transport/testing/recording_handlers.h"
#include "transport/testing/test_pki.h"
#include "transport/transport_aggregator.h"

namespace {

using namespace std::chrono_literals;
using vopa::platform::testing::ScopedEnvironment;
using vopa::platform::testing::ScopedTempDir;
using vopa::platform::testing::WaitFor;
using vopa::transport::testing::RecordingTransportHandler;
using vopa::transport::testing::StateReport;
using vopa::transport::testing::TestIdentity;
using vopa::transport::testing::TestPki;

// The first i2d_X509 call only measures. The second writes and moves `out` past the end, so a
// separate pointer is passed instead of the string's own.
std::string Der(const TestIdentity& identity) {
    const int length = i2d_X509(identity.certificate.get(), nullptr);
    std::string der(static_cast<size_t>(length), '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(identity.certificate.get(), &out);
    return der;
}

using TlsServer = vopa::platform::testing::OpensslServer;

// Certificates made once for every case; a trust store of only the test CA.
class SslTransportTest : public ::testing::Test {
protected:
    // Runs once for each suite built on this fixture, so SslTransportCaseTest gets a folder and
    // certificates of its own. The CA's key is written out too, because signing OCSP responses
    // needs it.
    static void SetUpTestSuite() {
        folder = std::make_unique<ScopedTempDir>();
        pki = std::make_unique<TestPki>();
        self = std::make_unique<TestIdentity>(TestPki::SelfSigned("self"));
        issued = std::make_unique<TestIdentity>(pki->Issue("good.test"));
        folder->WriteFile("self.pem", self->CertificatePem());
        folder->WriteFile("self.key", self->KeyPem());
        folder->WriteFile("good.pem", issued->CertificatePem());
        folder->WriteFile("good.key", issued->KeyPem());
        folder->WriteFile("ca.pem", pki->ca().CertificatePem());
        folder->WriteFile("ca.key", pki->ca().KeyPem());
    }
    static void TearDownTestSuite() {
        self.reset();
        issued.reset();
        pki.reset();
        folder.reset();
    }

    void SetUp() override {
        ASSERT_EQ(access("/usr/bin/openssl", X_OK), 0) << "openssl must be installed";
        logger->SetSinks({sink});
        pump.Start();
    }
    void TearDown() override {
        // The chain's transports work on the pump's event base, so they are destroyed on its
        // thread, and that has to happen before Quit while tasks can still run.
        OnPump([&] { chain.reset(); });
        pump.Quit();
    }

    // Callers capture locals by reference and read the results afterwards, so they depend on the
    // task being finished on return. A failed assertion leaves only this function; the calling
    // test goes on.
    void OnPump(const std::function<void()>& task) { ASSERT_TRUE(pump.TryRunSync(task)); }

    // TCP then TLS under one chain, as a direct computer's session has them.
    void Connect(uint16_t port, const SslTransportOptions& options) {
        MakeChain(port, options);
        OnPump([&] { chain->Connect(); });
    }
    // Builds the chain without connecting it, so that a SessionManager can start it instead. TCP
    // is added first because the TLS transport runs over the buffers of the one below.
    void MakeChain(uint16_t port, const SslTransportOptions& options) {
        OnPump([&] {
            chain = std::make_unique<TransportAggregator>(logger->GetComponent("rdsess"));
            auto tcp = std::make_unique<TcpTransport>(logger->GetComponent("rdsess"), pump.GetEventBase());
            tcp->SetHost("127.0.0.1", port);
            auto tlsOwned = std::make_unique<SslTransport>(logger->GetComponent("rdsess"), pump.GetEventBase());
            tlsOwned->SetOptions(options);
            // Taken before the move below hands ownership to the chain; the pointer is good only
            // as long as the chain lives.
            tls = tlsOwned.get();
            ASSERT_TRUE(chain->AddTransport(std::move(tcp)));
            ASSERT_TRUE(chain->AddTransport(std::move(tlsOwned)));
            chain->SetUpdateHandler(&handler);
        });
    }
    // Connects to an s_server of the self-signed certificate, accepted as self-issued.
    std::optional<StateReport> ConnectToSelfSigned() {
        // Kept in a member so that the server goes on running after this returns and the test can
        // exchange data with it.
        server = std::make_unique<TlsServer>(
            std::vector<std::string>{"-cert", folder->Child("self.pem"), "-key", folder->Child("self.key")});
        EXPECT_NE(server->port(), 0) << "s_server did not start";
        SslTransportOptions options;
        options.acceptSelfIssued = true;
        Connect(server->port(), options);
        return Outcome();
    }
    // The chain's last report: (1, 1, 0) connected or (failing id, 0, error).
    std::optional<StateReport> Outcome() {
        // The first report only says that connecting began, so the outcome is the second or a
        // later one. No outcome within 20 seconds gives nullopt, which fails the caller's
        // comparison.
        if (!WaitFor([&] { return handler.states().size() >= 2; }, 20s)) return std::nullopt;
        return handler.states().back();
    }
    // Copies the input without draining it, so bytes of an earlier exchange stay in front and
    // count towards the length waited for; drain before a second call. When the wait runs out,
    // whatever has arrived is returned and the caller's comparison fails.
    std::string Exchange(const std::string& line) {
        OnPump([&] { evbuffer_add(tls->GetOutputBuffer(), line.data(), line.size()); });
        std::string received;
        WaitFor([&] {
            OnPump([&] {
                evbuffer* input = tls->GetInputBuffer();
                received.resize(evbuffer_get_length(input));
                evbuffer_copyout(input, received.data(), received.size());
            });
            return received.size() >= line.size();
        });
        return received;
    }
    bool WasLogged(const std::string& component, const std::string& text) const {
        for (const auto& entry : sink->entries()) {
            if (entry.component == component && entry.text == text) return true;
        }
        return false;
    }

public:
    // Connects to an s_server of the test CA's "good.test" that staples the
    // OCSP response in the file `response`.
    std::optional<StateReport> StapledHandshake(const std::string& response) {
        server = std::make_unique<TlsServer>(std::vector<std::string>{
            "-cert", folder->Child("good.pem"), "-key", folder->Child("good.key"), "-status_file", response});
        EXPECT_NE(server->port(), 0) << "s_server did not start";
        SslTransportOptions options;
        options.hostName = "good.test";
        Connect(server->port(), options);
        return Outcome();
    }

    // Public because StapledOutcome and the option lambdas of the cases read these from outside
    // the class.
    static std::unique_ptr<ScopedTempDir> folder;
    static std::unique_ptr<TestPki> pki;
    static std::unique_ptr<TestIdentity> self;
    static std::unique_ptr<TestIdentity> issued;

protected:
    // OpenSSL takes its default certificate file and directory from these two variables. The
    // folder's file names are not the subject hashes that a directory lookup needs, so it adds no
    // certificates and only keeps the system's directory out.
    ScopedEnvironment certFile{"SSL_CERT_FILE", folder->Child("ca.pem")};
    ScopedEnvironment certDir{"SSL_CERT_DIR", folder->path()};
    std::shared_ptr<vopa::Logger> logger = vopa::Logger::Create();
    std::shared_ptr<vopa::testing::CaptureSink> sink = std::make_shared<vopa::testing::CaptureSink>();
    MessagePumpLibevent pump{logger->GetComponent("pump")};
    // Declared before the chain, which holds its address, and therefore destroyed after it.
    RecordingTransportHandler handler;
    std::unique_ptr<TransportAggregator> chain;
    SslTransport* tls = nullptr;
    std::unique_ptr<TlsServer> server;
};
std::unique_ptr<ScopedTempDir> SslTransportTest::folder;
std::unique_ptr<TestPki> SslTransportTest::pki;
std::unique_ptr<TestIdentity> SslTransportTest::self;
std::unique_ptr<TestIdentity> SslTransportTest::issued;

enum class Server { SelfSigned, Issued, AnonymousOnly, Tls13Only };
// CertificateRejected means the handshake finished and the transport then refused the certificate
// (error 1); HandshakeFailed means OpenSSL gave up earlier, and the error is its own code.
enum class Expect { Connected, CertificateRejected, HandshakeFailed };

struct TlsCase {
    const char* label;
    Server server;
    // A function and not a ready value: the case list is built before SetUpTestSuite has run, when
    // `self` and `issued` are still null. The certificates are read only once the case runs.
    std::function<void(SslTransportOptions&)> options;
    Expect expect;
};
void PrintTo(const TlsCase& c, std::ostream* out) { *out << c.label; }

std::array<uint8_t, 20> Sha1(const TestIdentity& identity) {
    std::array<uint8_t, 20> digest{};
    unsigned int length = 0;
    X509_digest(identity.certificate.get(), EVP_sha1(), digest.data(), &length);
    return digest;
}

std::array<uint8_t, 20> WrongDigest() {
    std::array<uint8_t, 20> digest{};
    digest.fill(0xab);
    return digest;
}

class SslTransportCaseTest : public SslTransportTest, public ::testing::WithParamInterface<TlsCase> {
protected:
    std::vector<std::string> ServerArguments(Server server) const {
        const std::string self = folder->Child("self.pem");
        const std::string selfKey = folder->Child("self.key");
        switch (server) {
        case Server::SelfSigned:
            return {"-cert", self, "-key", selfKey};
        case Server::Issued:
            return {"-cert", folder->Child("good.pem"), "-key", folder->Child("good.key")};
        case Server::AnonymousOnly:
            // TLS 1.3 has no anonymous suites, so the server is held to 1.2, and OpenSSL refuses
            // anonymous suites above security level 0.
            return {"-nocert", "-tls1_2", "-cipher", "ADH:@SECLEVEL=0"};
        case Server::Tls13Only:
            return {"-cert", self, "-key", selfKey, "-tls1_3"};
        }
        return {};
    }
};

TEST_P(SslTransportCaseTest, JudgesTheServerInTheOrderOfItsOptions) {
    const auto& param = GetParam();
    // Stops at the end of the test body, before TearDown destroys the chain that was connected to
    // it.
    TlsServer server(ServerArguments(param.server));
    ASSERT_NE(server.port(), 0) << "s_server did not start";
    SslTransportOptions options;
    param.options(options);

    Connect(server.port(), options);
    const auto outcome = Outcome();

    ASSERT_TRUE(outcome);
    switch (param.expect) {
    case Expect::Connected:
        // A connected chain reports under type id 1, while the failures below carry id 3, that of
        // the TLS transport itself.
        EXPECT_EQ(*outcome, (StateReport{1, 1, 0}));
        EXPECT_EQ(Exchange("ping\n"), "gnip\n");
        break;
    case Expect::CertificateRejected:
        EXPECT_EQ(*outcome, (StateReport{3, 0, SslTransport::kCertificateRejectedError}));
        break;
    case Expect::HandshakeFailed:
        EXPECT_EQ(outcome->typeId, 3);
        EXPECT_EQ(outcome->state, 0);
        EXPECT_NE(outcome->error, 0);
        EXPECT_NE(outcome->error, SslTransport::kCertificateRejectedError);
        break;
    }
}

// Neighbouring cases often differ in a single option, so a failure points at one check. A server
// certificate with neither a pin nor acceptSelfIssued must pass the chain and host name check,
// which also refuses an empty host name.
INSTANTIATE_TEST_SUITE_P(
    Servers, SslTransportCaseTest,
    ::testing::Values(
        TlsCase{"self_signed_accepted_as_self_issued", Server::SelfSigned,
                [](SslTransportOptions& o) { o.acceptSelfIssued = true; }, Expect::Connected},
        TlsCase{"self_signed_untrusted_otherwise", Server::SelfSigned, [](SslTransportOptions& o) { o.hostName = "self"; },
                Expect::CertificateRejected},
        TlsCase{"anonymous_allowed", Server::AnonymousOnly, [](SslTransportOptions& o) { o.anonymousAllowed = true; },
                Expect::Connected},
        TlsCase{"anonymous_not_allowed", Server::AnonymousOnly, [](SslTransportOptions&) {}, Expect::HandshakeFailed},
        TlsCase{"tls13_only_against_tls12_at_most", Server::Tls13Only,
                [](SslTransportOptions& o) {
                    // Accepts the certificate in advance, so that the clash of protocol versions
                    // is the only thing left to fail.
                    o.acceptSelfIssued = true;
                    o.tls12AtMost = true;
                },
                Expect::HandshakeFailed},
        TlsCase{"pinned_beats_a_digest_mismatch", Server::SelfSigned,
                [](SslTransportOptions& o) {
                    // The pin matches the server's certificate and returns before the wrong digest
                    // is looked at.
                    o.pinnedCertificate = Der(*SslTransportTest::self);
                    o.expectedSha1 = WrongDigest();
                },
                Expect::Connected},
        TlsCase{"digest_mismatch_without_a_pin", Server::SelfSigned,
                [](SslTransportOptions& o) {
                    // Being self-issued would be enough to pass, but the digest is compared first
                    // and refuses.
                    o.acceptSelfIssued = true;
                    o.expectedSha1 = WrongDigest();
                },
                Expect::CertificateRejected},
        TlsCase{"pinned_only_refuses_another_certificate", Server::SelfSigned,
                [](SslTransportOptions& o) {
                    // The pin is for the other certificate. Without pinnedOnly the mismatch would
                    // fall through and acceptSelfIssued would let the server in.
                    o.acceptSelfIssued = true;
                    o.pinnedOnly = true;
                    o.pinnedCertificate = Der(*SslTransportTest::issued);
                },
                Expect::CertificateRejected},
        TlsCase{"test_ca_right_host", Server::Issued, [](SslTransportOptions& o) { o.hostName = "good.test"; },
                Expect::Connected},
        TlsCase{"test_ca_wrong_host", Server::Issued, [](SslTransportOptions& o) { o.hostName = "wrong.test"; },
                Expect::CertificateRejected},
        TlsCase{"matching_digest_still_checks_the_chain", Server::Issued,
                [](SslTransportOptions& o) {
                    // The digest is right and the issuer is in the store, so only the host name
                    // can cause the refusal.
                    o.hostName = "wrong.test";
                    o.expectedSha1 = Sha1(*SslTransportTest::issued);
                },
                Expect::CertificateRejected},
        TlsCase{"test_ca_empty_host_name", Server::Issued, [](SslTransportOptions&) {},
                Expect::CertificateRejected}),
    [](const auto& info) { return std::string(info.param.label); });

// The outcome of a handshake with a server of the test CA that staples an
// OCSP response saying good or revoked.
std::optional<StateReport> StapledOutcome(SslTransportTest& test, bool revoked) {
    // The response is signed with the test CA's own key and covers good.pem, the certificate that
    // StapledHandshake serves.
    const std::optional<std::string> response = vopa::platform::testing::MakeOcspResponse(
        *SslTransportTest::folder, revoked ? "revoked.ocsp" : "good.ocsp", SslTransportTest::folder->Child("ca.pem"),
        SslTransportTest::folder->Child("ca.key"), SslTransportTest::folder->Child("good.pem"), revoked);
    EXPECT_TRUE(response) << "openssl ocsp failed";
    if (!response) return std::nullopt;
    return test.StapledHandshake(*response);
}

TEST_F(SslTransportTest, AStapledOcspResponseOfGoodIsAccepted) {
    ASSERT_EQ(StapledOutcome(*this, false), (StateReport{1, 1, 0}));
    EXPECT_EQ(Exchange("ping\n"), "gnip\n");
}

TEST_F(SslTransportTest, AStapledOcspResponseThatCallsTheCertificateRevokedFailsTheHandshake) {
    const auto outcome = StapledOutcome(*this, true);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->typeId, 3);
    EXPECT_EQ(outcome->state, 0);
    // The refusal comes from inside the handshake, so the error is a packed OpenSSL code and not
    // kCertificateRejectedError; only its reason part is compared. The cast undoes the narrowing
    // to int in HandleEvent.
    EXPECT_EQ(ERR_GET_REASON(static_cast<unsigned long>(outcome->error)), SSL_R_INVALID_STATUS_RESPONSE);
}

TEST_F(SslTransportTest, AnAnonymousServerIsLoggedAsSendingNoCertificate) {
    TlsServer server({"-nocert", "-tls1_2", "-cipher", "ADH:@SECLEVEL=0"});
    // The message looked for is logged at debug level, so the rule has to be set before
    // connecting.
    logger->SetLevelRules({vopa::LevelRule("net_ssl", "debug")});
    SslTransportOptions options;
    options.anonymousAllowed = true;

    Connect(server.port(), options);

    ASSERT_EQ(Outcome(), (StateReport{1, 1, 0}));
    EXPECT_TRUE(WasLogged("net_ssl", "Server did not send certificate"));
}

TEST_F(SslTransportTest, AFailedHandshakeLogsOpensslsErrorText) {
    TlsServer server({"-cert", folder->Child("self.pem"), "-key", folder->Child("self.key"), "-tls1_3"});
    logger->SetLevelRules({vopa::LevelRule("net_ssl", "debug")});
    SslTransportOptions options;
    options.tls12AtMost = true;

    Connect(server.port(), options);
    const auto outcome = Outcome();

    ASSERT_TRUE(outcome);
    bool logged = false;
    for (const auto& entry : sink->entries()) {
        // The transport writes "Error {} ({})" and OpenSSL's text itself begins with "error:",
        // hence the doubled word. The code in brackets ties the entry to the error that the chain
        // reported.
        if (entry.component == "net_ssl" && entry.text.rfind("Error error:", 0) == 0 &&
            entry.text.find("(" + std::to_string(outcome->error) + ")") != std::string::npos) {
            logged = true;
        }
    }
    EXPECT_TRUE(logged);
}

TEST_F(SslTransportTest, AChainConnectsAgainOverANewTcpConnection) {
    ASSERT_EQ(ConnectToSelfSigned(), (StateReport{1, 1, 0}));
    ASSERT_EQ(Exchange("first\n"), "tsrif\n");

    OnPump([&] {
        // Exchange leaves what it reads in the buffer: the 6 bytes of "tsrif\n" would otherwise
        // stand in front of the second answer and count towards its 7.
        evbuffer_drain(tls->GetInputBuffer(), evbuffer_get_length(tls->GetInputBuffer()));
        chain->Connect();
    });

    // The first connection had its outcome after two reports; waiting for five keeps its connected
    // report from passing as that of the second.
    ASSERT_TRUE(WaitFor([&] { return handler.states().size() >= 5; }, 20s));
    EXPECT_EQ(handler.states().back(), (StateReport{1, 1, 0}));
    EXPECT_EQ(Exchange("second\n"), "dnoces\n");
}

TEST_F(SslTransportTest, ASessionOverTcpAndTlsHandsItsProtocolThePlaintext) {
    TlsServer server({"-cert", folder->Child("self.pem"), "-key", folder->Child("self.key")});
    SslTransportOptions options;
    options.acceptSelfIssued = true;
    vopa::transport::testing::FakeProtocol protocol;
    vopa::transport::testing::RecordingSessionHandler events;
    std::unique_ptr<SessionManager> manager;
    // Only built here, since the manager's Connect is what starts the chain.
    MakeChain(server.port(), options);
    OnPump([&] {
        manager = std::make_unique<SessionManager>(logger->GetComponent("rdsess"));
        manager->Init(&protocol, chain.get(), &pump, &events);
        manager->Connect();
    });
    ASSERT_TRUE(WaitFor([&] { return protocol.readyCalls() == 1; }, 20s));

    OnPump([&] {
        sockaddr_storage local{};
        EXPECT_TRUE(chain->GetLocalAddress(&local)) << "the TCP child's address";
        evbuffer_add(chain->GetOutputBuffer(), "hello\n", 6);
    });

    EXPECT_TRUE(WaitFor([&] { return protocol.received() == "olleh\n"; }, 20s)) << protocol.received();
    manager->Disconnect();
    ASSERT_TRUE(WaitFor([&] { return !events.states().empty() && events.states().back() == kSessionEnded; }));
    OnPump([&] {
        // A disconnect that was asked for ends the session with error 0, under the chain's id 1
        // and not the TLS transport's 3.
        EXPECT_EQ(manager->GetFailingTransportId(), 1);
        EXPECT_EQ(manager->GetErrorCode(), 0);
        // Destroyed on the pump thread while the protocol, the event handler and the chain it was
        // given still exist.
        manager.reset();
    });
    EXPECT_EQ(protocol.disconnects(), std::vector<bool>{true});
}

TEST_F(SslTransportTest, BeforeConnectBytesPassBetweenTheLayersUnchanged) {
    auto journal = std::make_shared<vopa::transport::testing::TransportJournal>();
    vopa::transport::testing::FakeTransport lower(2, journal);
    OnPump([&] {
        // Local to the task, so it unlinks from the lower buffers before `lower` is destroyed.
        // Connect is never called, which leaves the pass-through links in place.
        SslTransport plain(logger->GetComponent("vnc"), pump.GetEventBase());
        plain.SetLowerBuffers(lower.GetInputBuffer(), lower.GetOutputBuffer());
        lower.Receive("from below");
        evbuffer_add(plain.GetOutputBuffer(), "from above", 10);

        std::string received(evbuffer_get_length(plain.GetInputBuffer()), '\0');
        evbuffer_remove(plain.GetInputBuffer(), received.data(), received.size());
        EXPECT_EQ(received, "from below");
        EXPECT_EQ(lower.TakeSent(), "from above");
    });
}

TEST_F(SslTransportTest, ALowerTransportThatSendsNothingIsHandedABoundedShareOfManyWrites) {
    auto journal = std::make_shared<vopa::transport::testing::TransportJournal>();
    vopa::transport::testing::FakeTransport lower(2, journal);
    constexpr size_t kPiece = 16 * 1024;
    std::string written(4 * 1024 * 1024, '\0');
    // The pattern repeats every 1280 bytes, of which the 16384 of a piece are no multiple, so
    // swapped neighbouring pieces would show.
    for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<char>(i * 7 / 5);
    OnPump([&] {
        SslTransport plain(logger->GetComponent("vnc"), pump.GetEventBase());
        plain.SetLowerBuffers(lower.GetInputBuffer(), lower.GetOutputBuffer());
        for (size_t offset = 0; offset < written.size(); offset += kPiece) {
            evbuffer_add(plain.GetOutputBuffer(), written.data() + offset, kPiece);
        }

        const size_t handedDown = evbuffer_get_length(lower.GetOutputBuffer());
        EXPECT_GE(handedDown, BufferEventPair::kLowerOutputLimit);
        // A piece may still go down while the output is just short of the limit, so the overshoot
        // stays within one piece: at most 262144 + 16384 = 278528 bytes of the 4 MiB written.
        EXPECT_LE(handedDown, BufferEventPair::kLowerOutputLimit + kPiece);
        // Each piece the lower transport sends makes room for the next.
        std::string sent;
        // Taking the sent bytes has to bring the next ones down at once: an empty result ends the
        // loop, and a stalled pair would then show as a short total.
        for (std::string piece = lower.TakeSent(); !piece.empty(); piece = lower.TakeSent()) sent += piece;
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not 4 MiB of
        // data.
        EXPECT_TRUE(sent == written) << "sent " << sent.size() << " of " << written.size() << " bytes";
    });
}

TEST_F(SslTransportTest, AWriteOfManyRecordsReachesTheServerWholeAndInOrder) {
    ASSERT_EQ(ConnectToSelfSigned(), (StateReport{1, 1, 0}));
    // Lines of their own numbers, so a lost, doubled or reordered record shows.
    std::string lines;
    std::string reversed;
    // 2 MiB is well past both limits of the pair, so writing has to pause and resume, and with at
    // most 16 KiB in a TLS record it takes 128 records or more.
    for (int i = 0; lines.size() < 2 * 1024 * 1024; ++i) {
        std::string line = std::to_string(i) + std::string(1000, '.') + "|";
        lines += line + "\n";
        // The server reverses each line but leaves the newline at its end, so "0...|" comes back
        // as "|...0".
        reversed += std::string(line.rbegin(), line.rend()) + "\n";
    }

    EXPECT_TRUE(Exchange(lines) == reversed);
}

TEST_F(SslTransportTest, WithoutLowerBuffersConnectFailsWithTheSetupError) {
    RecordingTransportHandler own;
    OnPump([&] {
        SslTransport lone(logger->GetComponent("vnc"), pump.GetEventBase());
        lone.SetUpdateHandler(&own);
        lone.Connect();
    });
    // With no lower buffers there is no pair to run a filter over, so connecting (state 2) is
    // followed at once by disconnected (state 0) with the setup error.
    EXPECT_EQ(own.states(), (std::vector<StateReport>{{3, 2, 0}, {3, 0, SslTransport::kSetupFailedError}}));
}

}  // namespace
