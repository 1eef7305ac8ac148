// How long a cloud session takes on loopback, printed for whoever reads the
// test log: from the session's start to the first decoded picture of the
// host's desktop, and one round trip on the control stream (our peer
// information out, the host's CompressionStart that answers it back).

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

#include "e2e/cloud_session_fixture.h"

namespace vopa::e2e {
namespace {

double Milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

TEST_F(CloudSessionTest, PrintsTimeToFirstPictureAndControlRoundTrip) {
    useRtcV2_ = false;
    ASSERT_NO_FATAL_FAILURE(StartHost({}));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(StartSession());
    ASSERT_TRUE(WaitUntil([](ControlSession& control) { return control.peerCompressionAt.has_value(); }, nullptr,
                          40s));
    RequestDesktop();
    const std::shared_ptr<DecodedFrames> decoded = WatchDesktopVideo();
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(WaitUntil([&](ControlSession&) { return decoded->FirstArrival().has_value(); }));

    const auto [ready, answered] = Session([](ControlSession& control) {
        return std::pair{*control.readyAt, *control.peerCompressionAt};
    });
    std::cout << "time from the session's start to the first decoded picture: "
              << Milliseconds(*decoded->FirstArrival() - started) << " ms\n"
              << "control-stream round trip: " << Milliseconds(answered - ready) << " ms\n";
}

}  // namespace
}  // namespace vopa::e2e
