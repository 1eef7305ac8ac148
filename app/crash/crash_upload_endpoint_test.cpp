/*
 * Runs CrashUploadUrl once per table row, with VOPA_CRASH_ADDR as the row gives it, and compares
 * the whole resulting address as text.
 */
#include "app/crash/crash_upload_endpoint.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/logging/logger.h"
#include "platform/testing/scoped_environment.h"

namespace vopa {
namespace {

struct EndpointCase {
    // nullopt is the row without an override, which must give the build's address.
    std::optional<std::string> override;
    const char* url;
};

class CrashUploadUrlTest : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(CrashUploadUrlTest, BuildHostOverHttpsOrAnAcceptedOverride) {
    // Must be in place before the call, because CrashUploadUrl reads the environment each time.
    const platform::testing::ScopedEnvironment variable("VOPA_CRASH_ADDR", GetParam().override);
    const QUrl url = CrashUploadUrl(Logger::Instance()->GetComponent("test"), "crash.example.org");
    EXPECT_EQ(url.toString().toStdString(), GetParam().url);
}

// Accepted rows keep their port, and the slash after 8080 is not doubled. Refused rows expect
// crash.example.org: ftp fails even on a loopback address, since the loopback exception covers
// http alone.
INSTANTIATE_TEST_SUITE_P(
    Overrides, CrashUploadUrlTest,
    ::testing::Values(EndpointCase{std::nullopt, "https://crash.example.org/logs?Api-Version=1.0.0"},
                      EndpointCase{"https://collector.example.net:8443", "https://collector.example.net:8443/logs?Api-Version=1.0.0"},
                      EndpointCase{"http://127.0.0.1:8080/", "http://127.0.0.1:8080/logs?Api-Version=1.0.0"},
                      EndpointCase{"http://localhost:9", "http://localhost:9/logs?Api-Version=1.0.0"},
                      EndpointCase{"http://[::1]:9", "http://[::1]:9/logs?Api-Version=1.0.0"},
                      // Dumps hold stack memory: no plain http across the network.
                      EndpointCase{"http://collector.example.net", "https://crash.example.org/logs?Api-Version=1.0.0"},
                      EndpointCase{"ftp://127.0.0.1", "https://crash.example.org/logs?Api-Version=1.0.0"},
                      EndpointCase{"not a url", "https://crash.example.org/logs?Api-Version=1.0.0"}));

}  // namespace
}  // namespace vopa
