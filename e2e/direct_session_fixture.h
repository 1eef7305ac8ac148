#pragma once

// A direct session: the test host listening with TLS on 127.0.0.1 and the
// direct chain (wake-on-LAN, TCP, TLS, LAN peer transport with the LAN
// hello) on the session pump, whose rtc::Thread the transport's own
// peer-connection server and its connection are bound to.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/session_test.h"
#include "platform/testing/scoped_temp_dir.h"
#include "session/direct_chain.h"
#include "session/session_pump.h"
#include "transport/lan/local_peer_transport_factory.h"

namespace vopa::e2e {

class DirectSessionTest : public SessionTest {
protected:
    DirectSessionTest() { GetLocalPeerTransportFactory().SetIdentity(identity_.certificate, identity_.key); }
    SessionPump& sessionPump() override { return pump_; }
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
    std::unique_ptr<TransportAggregator> MakeChain() override {
        DirectChainTarget target;
        target.host = "127.0.0.1";
        target.port = port_;
        target.tls.hostName = "localhost";
        return MakeDirectChain(log_, target, pump_.rtcPump());
    }

    platform::testing::ScopedTempDir certificates_;
    // The host's certificate is issued by the CA it lays beside it.
    platform::testing::ScopedEnvironment trustTestCa_{"SSL_CERT_FILE", certificates_.Child("ca.pem")};
    uint16_t port_ = 0;
    SessionPump pump_{MessagePumpKind::RtcWithLibevent, log_, nullptr};
};

}  // namespace vopa::e2e
