#pragma once

// A cloud session: the client's Connect wrapper and the test host both
// signed on to the fake Connect service on 127.0.0.1, and the cloud chain
// (sign-on wait, wake-on-LAN, tunnel) on a pump that is the Connect client's
// own thread, where the wrapper's server and its connections live.

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/message_pump_rtc.h"
#include "base/testing/manual_thread_runner.h"
#include "connect/testing/fake_connect_service.h"
#include "connect/wrapper/connect_wrapper.h"
#include "e2e/session_test.h"
#include "rtc_base/thread.h"
#include "transport/cloud/jingle_login_transport.h"
#include "transport/cloud/jingle_tunnel_transport.h"
#include "transport/cloud/wol_transport.h"

namespace vopa::e2e {

class CloudSessionTest : public SessionTest {
protected:
    // `serviceOptions`: the fake service's own (ICE servers, faults).
    explicit CloudSessionTest(const std::vector<std::string>& serviceOptions = {})
        : service_({{"viewer", "token-v"}, {"host", "token-h"}}, serviceOptions) {
        wrapper_.server().identityCertificate = identity_.certificate;
        wrapper_.server().identityKey = identity_.key;
        wrapper_.connect().UpdateAuthTokens(ConnectTokens({SignedInAccount("", "token-v", "", "", "", "", {})}));
        pump_.SetThread(wrapper_.connect().GetSignalingThread());
    }
    MessagePump& pump() override { return pump_; }
    std::vector<std::string> HostCommand(const std::vector<std::string>& options) override {
        std::vector<std::string> arguments{"/usr/bin/python3", "-m", "test_host", "--service-port",
                                           std::to_string(service_.port()), "--ca", service_.caFile(),
                                           "--token", "token-h"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }
    bool HostReady(const std::string& line) override { return line == "signed_on"; }
    // The chain of a cloud computer that is online and has no MAC address
    // on record: the wake-on-LAN step sends nothing at all.
    void AddTransports(TransportAggregator& chain) override {
        EXPECT_TRUE(chain.AddTransport(std::make_unique<JingleLoginTransport>(&wrapper_.connect(), &pump_)));
        EXPECT_TRUE(chain.AddTransport(std::make_unique<WolTransport>(log_)));
        EXPECT_TRUE(chain.AddTransport(std::make_unique<JingleTunnelTransport>(
            log_, &wrapper_.connect(), &wrapper_.server(), "host", "rtc", "", useRtcV2_, &pump_)));
    }

    bool SignedOn() {
        bool signedOn = false;
        EXPECT_TRUE(RunOnSessionPump([&] { signedOn = wrapper_.connect().IsSignedOn(); }));
        return signedOn;
    }

    // The computer's back-end, as its record says.
    bool useRtcV2_ = true;
    testing::FakeConnectService service_;
    platform::testing::ScopedEnvironment trustTestCa_{"SSL_CERT_FILE", service_.caFile()};
    testing::ManualThreadRunner gui_{clock_};
    ConnectWrapper wrapper_{log_, &gui_, [this] { return ServiceEndpoints{service_.address(), "", "", true, false}; },
                            [] { return std::string("viewer"); }};
    MessagePumpRtc pump_;
};

}  // namespace vopa::e2e
