/*
 * Runs a real TLS handshake against a local openssl s_server and checks how ConnectSocket reacts
 * to the certificate status stapled to it. The socket lives on its own rtc::Thread, where its
 * signals set the flags in Outcome, while the test thread waits for one of them. The two tests
 * differ only in the status that the stapled response gives.
 */
#include "connect/connect_socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/logging/logger.h"
#include "connect/testing/fake_connect_service.h"
#include "platform/testing/ocsp_response.h"
#include "platform/testing/openssl_server.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

using namespace std::chrono_literals;

// Whether the TLS connection came up or closed first.
struct Outcome : sigslot::has_slots<> {
    void OnConnected() { connected = true; }
    void OnClosed() { closed = true; }
    // Atomic because the network thread writes the flags and the test thread polls them.
    std::atomic<bool> connected = false;
    std::atomic<bool> closed = false;
};

// The service's certificates (made by the fake service) on an openssl
// s_server that staples an OCSP response saying good or revoked.
class ConnectSocketOcspTest : public ::testing::Test {
protected:
    void SetUp() override { thread_->Start(); }
    void TearDown() override {
        // The socket must go on the thread it was used on, so this comes before Stop(). Its
        // destructor may still signal outcome_, which is alive here.
        thread_->BlockingCall([&] { socket_.reset(); });
        thread_->Stop();
    }

    // True when the TLS connection came up, false when it closed; nothing
    // when neither happened in time.
    std::optional<bool> ConnectThroughStaple(bool revoked) {
        const std::optional<std::string> response = platform::testing::MakeOcspResponse(
            folder_, "status.ocsp", service_.caFile(), service_.certificateFile("ca.key"),
            service_.certificateFile("server.pem"), revoked);
        EXPECT_TRUE(response) << "openssl ocsp failed";
        if (!response) return std::nullopt;
        platform::testing::OpensslServer server({"-cert", service_.certificateFile("server.pem"), "-key",
                                                 service_.certificateFile("server.key"), "-status_file", *response});
        const int port = server.port();
        EXPECT_NE(port, 0) << "s_server did not start";
        if (port == 0) return std::nullopt;
        thread_->BlockingCall([&] {
            socket_ = std::make_unique<ConnectSocket>(logger_->GetComponent("client"));
            socket_->SignalConnected.connect(&outcome_, &Outcome::OnConnected);
            socket_->SignalClosed.connect(&outcome_, &Outcome::OnClosed);
            // A failed ASSERT leaves only this lambda; the function goes on to the wait below.
            ASSERT_TRUE(socket_->Init(true, rtc::ProxyInfo()));
            ASSERT_TRUE(socket_->Connect(rtc::SocketAddress("localhost", port)));
        });
        // A timeout gives nullopt, which equals neither true nor false, so it fails both tests and
        // cannot pass for a refused certificate.
        if (!platform::testing::WaitFor([&] { return outcome_.connected || outcome_.closed; }, 20s)) return std::nullopt;
        // A connection that came up and closed afterwards still counts as up.
        return outcome_.connected.load();
    }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    testing::FakeConnectService service_{{{"viewer", "token-v"}}};
    // Uses service_ and so must be declared after it.
    platform::testing::ScopedEnvironment trustTestCa_{"SSL_CERT_FILE", service_.caFile()};
    platform::testing::ScopedTempDir folder_;
    std::unique_ptr<rtc::Thread> thread_ = rtc::Thread::CreateWithSocketServer();
    std::unique_ptr<ConnectSocket> socket_;
    Outcome outcome_;
};

TEST_F(ConnectSocketOcspTest, AStapledResponseOfGoodIsAccepted) { EXPECT_EQ(ConnectThroughStaple(false), true); }

TEST_F(ConnectSocketOcspTest, AStapledResponseThatCallsTheCertificateRevokedEndsTheConnection) {
    // Read together with the test above: the same certificate and server connect when the status
    // is good, which ties this close to the revoked status.
    EXPECT_EQ(ConnectThroughStaple(true), false);
}

}  // namespace
}  // namespace vopa
