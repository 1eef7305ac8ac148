#pragma once

// A direct session: the test host listening with TLS on 127.0.0.1 and the
// direct chain (wake-on-LAN, TCP, TLS, LAN peer transport with the LAN
// hello) on the session pump, whose rtc::Thread the transport's own
// peer-connection server and its connection are bound to.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/message_pump_rtc_with_libevent.h"
#include "e2e/session_test.h"
#include "platform/testing/scoped_temp_dir.h"
#include "transport/cloud/wol_transport.h"
#include "transport/lan/local_peer_transport_factory.h"
#include "transport/socket/ssl_transport.h"
#include "transport/socket/tcp_transport.h"

namespace vopa::e2e {

class DirectSessionTest : public SessionTest {
protected:
    DirectSessionTest() {
        GetLocalPeerTransportFactory().SetIdentity(identity_.certificate, identity_.key);
        pump_.Start();
    }
    MessagePump& pump() override { return pump_; }
    std::vector<std::string> HostCommand(const std::vector<std::string>& options) override {
        std::vector<std::string> arguments{"/usr/bin/python3", "-m", "test_host", "--lan-port", "0", "--cert-dir",
                                           certificates_.path()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }
    bool HostReady(const std::string& line) override {
        if (line.rfind("lan_port ", 0) != 0) return false;
        port_ = static_cast<uint16_t>(std::stoi(line.substr(9)));
        return true;
    }
    // Wake-on-LAN without addresses (nothing is broadcast), TCP and TLS to
    // the host, and the LAN peer transport on top.
    void AddTransports(TransportAggregator& chain) override {
        auto tcp = std::make_unique<TcpTransport>(log_, pump_.GetEventBase());
        tcp->SetHost("127.0.0.1", port_);
        auto tls = std::make_unique<SslTransport>(log_, pump_.GetEventBase());
        SslTransportOptions options;
        options.hostName = "localhost";
        tls->SetOptions(options);
        EXPECT_TRUE(chain.AddTransport(std::make_unique<WolTransport>(log_)));
        EXPECT_TRUE(chain.AddTransport(std::move(tcp)));
        EXPECT_TRUE(chain.AddTransport(std::move(tls)));
        EXPECT_TRUE(chain.AddTransport(GetLocalPeerTransportFactory().CreateLocalPeerTransport(
            log_, std::make_unique<PeerConnectionsServer>(log_, false), "rtc", &pump_)));
    }

    platform::testing::ScopedTempDir certificates_;
    // The host's certificate is issued by the CA it lays beside it.
    platform::testing::ScopedEnvironment trustTestCa_{"SSL_CERT_FILE", certificates_.Child("ca.pem")};
    uint16_t port_ = 0;
    MessagePumpRtcWithLibevent pump_;
};

}  // namespace vopa::e2e
