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
#include "connect/wrapper/testing/signed_in_viewer.h"
#include "e2e/session_test.h"
#include "session/cloud_chain.h"
#include "session/session_pump.h"

namespace vopa::e2e {

class CloudSessionTest : public SessionTest {
protected:
    // `serviceOptions`: the fake service's own (ICE servers, faults).
    explicit CloudSessionTest(const std::vector<std::string>& serviceOptions = {})
        : viewer_(log_, &gui_, serviceOptions) {}
    SessionPump& sessionPump() override { return pump_; }
    std::vector<std::string> HostCommand(const std::vector<std::string>& options) override {
        std::vector<std::string> arguments{"/usr/bin/python3", "-m", "test_host", "--service-port",
                                           std::to_string(viewer_.service.port()), "--ca", viewer_.service.caFile(),
                                           "--token", "token-h"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }
    bool HostReady(const std::string& line) override { return line == "signed_on"; }
    // The chain of a cloud computer that is online and has no MAC address
    // on record: the wake-on-LAN step sends nothing at all.
    std::unique_ptr<TransportAggregator> MakeChain() override {
        CloudChainTarget target;
        target.connect = &viewer_.wrapper.connect();
        target.server = &viewer_.wrapper.server();
        target.peerId = "host";
        target.useRtcV2 = useRtcV2_;
        return MakeCloudChain(log_, target, &pump_.pump());
    }

    // The computer's back-end, as its record says.
    bool useRtcV2_ = true;
    // The wrapper's posts to the application's thread, never run.
    testing::ManualClock clock_;
    testing::ManualThreadRunner gui_{clock_};
    testing::SignedInViewer viewer_;
    SessionPump pump_{MessagePumpKind::Rtc, log_, viewer_.wrapper.connect().GetSignalingThread()};
};

}  // namespace vopa::e2e
