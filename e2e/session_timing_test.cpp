// How long a cloud session takes on loopback, printed for whoever reads the
// test log: from the session's start to the first decoded picture of the
// host's desktop, and one round trip on the control stream (a display
// configuration the host sends, the client's answer to it back).

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>

#include "e2e/cloud_session_fixture.h"
#include "e2e/corran_session_fixture.h"

namespace vopa::e2e {
namespace {

double Milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

using CloudTimingTest = CorranSessionTest<CloudSessionTest>;

TEST_F(CloudTimingTest, PrintsTimeToFirstPictureAndControlRoundTrip) {
    useRtcV2_ = false;
    std::shared_ptr<DecodedFrames> decoded;
    ASSERT_NO_FATAL_FAILURE(StartCorran({}, [&](RTCProtocol& client) {
        decoded = DecodedFrames::Watch(client.frameDecoded);
    }));
    ASSERT_TRUE(platform::testing::WaitFor([&] { return decoded->FirstArrival().has_value(); }, 40s));
    ProbeHost(1);
    const auto probed = std::chrono::steady_clock::now();
    ProbeHost(2);
    std::cout << "time from the session's start to the first decoded picture: "
              << Milliseconds(*decoded->FirstArrival() - sessionStarted_) << " ms\n"
              << "control-stream round trip: " << Milliseconds(std::chrono::steady_clock::now() - probed) << " ms\n";
}

}  // namespace
}  // namespace vopa::e2e
