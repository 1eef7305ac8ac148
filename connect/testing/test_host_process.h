#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "connect/testing/fake_connect_service.h"
#include "platform/testing/line_process.h"

namespace vopa::testing {

// The aiortc test host (testing/peers/test_host) signed on to a fake Connect
// service as a device. It reports one event a line; the test reads them in order.
class TestHostProcess {
public:
    TestHostProcess(const FakeConnectService& service, const std::string& token,
                    const std::vector<std::string>& options = {});
    TestHostProcess(const TestHostProcess&) = delete;
    TestHostProcess& operator=(const TestHostProcess&) = delete;
    // The host does not end with its input.
    ~TestHostProcess() { process_.Terminate(); }

    bool started() const { return process_.started(); }
    // Waits for the next event line equal to `event`, skipping others.
    bool WaitForEvent(const std::string& event, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Lines read so far, in order.
    const std::vector<std::string>& lines() const { return lines_; }

private:
    platform::testing::LineProcess process_;
    std::vector<std::string> lines_;
};

}  // namespace vopa::testing
