#pragma once

// A cloud session: the client's Connect wrapper and the test host both
// signed on to the fake Connect service on 127.0.0.1, and the cloud chain
// (sign-on wait, wake-on-LAN, tunnel) on a pump that is the Connect client's
// own thread, where the wrapper's server and its connections live.

#include <memory>
#include <string>
#include <vector>

#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "connect/testing/fake_connect_service.h"
#include "connect/wrapper/connect_wrapper.h"
#include "e2e/session_test.h"
#include "session/cloud_chain.h"
#include "session/session_pump.h"

namespace vopa::e2e {

class CloudSessionTest : public SessionTest {
protected:
    // `serviceOptions`: the fake service's own (ICE servers, faults).
    explicit CloudSessionTest(const std::vector<std::string>& serviceOptions = {})
        : service_({{"viewer", "token-v"}, {"host", "token-h"}}, serviceOptions) {
        wrapper_.server().identityCertificate = identity_.certificate;
        wrapper_.server().identityKey = identity_.key;
        wrapper_.connect().UpdateAuthTokens(ConnectTokens({SignedInAccount("", "token-v", "", "", "", "", {})}));
    }
    SessionPump& sessionPump() override { return pump_; }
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
    std::unique_ptr<TransportAggregator> MakeChain() override {
        CloudChainTarget target;
        target.connect = &wrapper_.connect();
        target.server = &wrapper_.server();
        target.peerId = "host";
        target.useRtcV2 = useRtcV2_;
        return MakeCloudChain(log_, target, &pump_.pump());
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
    // The wrapper's posts to the application's thread, never run.
    testing::ManualClock clock_;
    testing::ManualThreadRunner gui_{clock_};
    ConnectWrapper wrapper_{log_, &gui_, [this] { return ServiceEndpoints{service_.address(), "", "", true, false}; },
                            [] { return std::string("viewer"); }};
    SessionPump pump_{MessagePumpKind::Rtc, log_, wrapper_.connect().GetSignalingThread()};
};

}  // namespace vopa::e2e
