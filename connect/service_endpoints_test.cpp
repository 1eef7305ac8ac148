/*
 * Checks the parsing of environment flags, the order of overrides with their warnings, the beta
 * switch and the sign-in links. The fixture sends the log to a capturing sink, and Load sets the
 * variables just while the endpoints are read. Expected results are whole structs, so a field left
 * over from a weaker override shows up as a failure.
 */
#include "connect/service_endpoints.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "platform/testing/scoped_environment.h"

namespace vopa {
namespace {

using platform::testing::ScopedEnvironment;

// Must list each variable that LoadServiceEndpoints reads. One left out would let the machine's
// own setting into the results, and a test case that sets it would have no effect.
constexpr const char* kVariables[] = {
    "VOPA_SERVICE_USE_SSL",       "VOPA_SERVICE_ADDR",          "VOPA_AUTH_ADDR",
    "VOPA_API_ADDR",              "VOPA_SERVICE_IGNORE_CERT",   "VOPA_SERVICE_USE_LOCALHOST",
    "VOPA_SERVICE_BASE_DOMAIN",   "VOPA_SERVICE_USE_LOCAL_SORVEL",
};

// Every endpoint variable unset except those given.
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& values) {
        for (const char* name : kVariables) {
            const auto found = values.find(name);
            // Each guard sits on the heap, so the vector can grow without moving it.
            scopes_.push_back(std::make_unique<ScopedEnvironment>(
                name, found == values.end() ? std::nullopt : std::optional<std::string>(found->second)));
        }
    }

private:
    std::vector<std::unique_ptr<ScopedEnvironment>> scopes_;
};

class ServiceEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override { logger->SetSinks({sink}); }

    ServiceEndpoints Load(const std::map<std::string, std::string>& values) {
        // Needs a name: an unnamed temporary would be destroyed at the end of this statement,
        // before the endpoints are read.
        const Environment environment(values);
        return LoadServiceEndpoints(log);
    }
    std::vector<std::string> Warnings() const {
        std::vector<std::string> out;
        for (const auto& entry : sink->entries()) {
            // Entries of other levels are skipped, so they cannot upset the exact comparison of
            // warnings.
            if (entry.level == static_cast<int32_t>(LogLevel::Warn)) out.push_back(entry.text);
        }
        return out;
    }

    // Declared before log, because members are initialised in this order and log is obtained from
    // the logger.
    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log = logger->GetComponent("endpoints");
};

// The order is service, web app, API, useSsl, ignoreCert, so the web app's port 3000 stands before
// the API's 8000.
const ServiceEndpoints kLocalhost{"localhost:8000", "http://localhost:3000", "http://localhost:8000", false, true};
// The URLs show ":443" because SetServiceBaseDomain passes the port on and it is written out even
// for https.
const ServiceEndpoints kBaseDomain{"sorvel.example.org:443", "https://app.example.org:443",
                                   "https://api.example.org:443", true, false};
const ServiceEndpoints kLocalSorvel{"10.1.2.3:8000", "http://10.1.2.3:3000", "http://10.1.2.3:8000", false, true};

ServiceEndpoints WithoutTls(ServiceEndpoints endpoints) {
    endpoints.useSsl = false;
    endpoints.authAddr.replace(0, 8, "http://");
    endpoints.apiAddr.replace(0, 8, "http://");
    return endpoints;
}

TEST_F(ServiceEndpointsTest, EnvironmentBoolReadsTheFirstCharacter) {
    // Where a value is given, the fallback is the opposite of the expected result, so falling back
    // by mistake would fail. The last two cases are unset and must return the fallback itself.
    const struct {
        std::optional<std::string> value;
        bool fallback;
        bool expected;
    } cases[] = {
        {"1", false, true},   {"true", false, true}, {"Yes", false, true}, {"9x", false, true},
        {"on", true, false},  {"0", true, false},    {"", true, false},    {"no", true, false},
        {std::nullopt, true, true}, {std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        const ScopedEnvironment variable("VOPA_TEST_FLAG", c.value);
        EXPECT_EQ(GetEnvironmentBool("VOPA_TEST_FLAG", c.fallback), c.expected) << c.value.value_or("(unset)");
    }
}

TEST_F(ServiceEndpointsTest, EnvironmentOverridesInTheirOrder) {
    const ServiceEndpoints defaults = DefaultServiceEndpoints();
    // Most cases set one override; the later ones combine several to show which wins. With
    // localhost, a base domain and the certificate flag together, no warning is due, because the
    // base domain comes after both and restores TLS and its checks.
    const struct {
        std::map<std::string, std::string> values;
        ServiceEndpoints expected;
        std::vector<std::string> warnings;
    } cases[] = {
        {{}, defaults, {}},
        {{{"VOPA_SERVICE_USE_SSL", "off"}},
         WithoutTls(defaults),
         {"VOPA_SERVICE_USE_SSL is set: the Connect service at " + defaults.serviceAddr + " is reached without TLS"}},
        {{{"VOPA_SERVICE_USE_SSL", ""}, {"VOPA_SERVICE_IGNORE_CERT", "1"}},
         [&] {
             // Empty text turns TLS off although the default is on. Both flags end up insecure,
             // yet the single warning names the TLS variable, which is looked at second.
             ServiceEndpoints expected = WithoutTls(defaults);
             expected.ignoreCert = true;
             return expected;
         }(),
         {"VOPA_SERVICE_USE_SSL is set: the Connect service at " + defaults.serviceAddr + " is reached without TLS"}},
        {{{"VOPA_SERVICE_USE_SSL", "0"}, {"VOPA_SERVICE_ADDR", "s:1"}, {"VOPA_AUTH_ADDR", "a"}, {"VOPA_API_ADDR", "b"}},
         {"s:1", "http://a", "http://b", false, false},
         {"VOPA_SERVICE_USE_SSL is set: the Connect service at s:1 is reached without TLS"}},
        {{{"VOPA_SERVICE_USE_SSL", "yes"}}, defaults, {}},
        {{{"VOPA_SERVICE_IGNORE_CERT", "Yes"}},
         {defaults.serviceAddr, defaults.authAddr, defaults.apiAddr, true, true},
         {"VOPA_SERVICE_IGNORE_CERT is set: the Connect service at " + defaults.serviceAddr +
          " is reached without verifying its certificate"}},
        {{{"VOPA_SERVICE_USE_LOCALHOST", "1"}},
         kLocalhost,
         {"VOPA_SERVICE_USE_LOCALHOST is set: the Connect service at localhost:8000 is reached without TLS"}},
        {{{"VOPA_SERVICE_USE_LOCALHOST", "on"}}, defaults, {}},
        {{{"VOPA_SERVICE_USE_LOCALHOST", "true"}, {"VOPA_SERVICE_BASE_DOMAIN", "example.org"},
          {"VOPA_SERVICE_IGNORE_CERT", "1"}},
         kBaseDomain,
         {}},
        {{{"VOPA_SERVICE_USE_LOCAL_SORVEL", "10.1.2.3"}, {"VOPA_SERVICE_BASE_DOMAIN", "example.org"},
          {"VOPA_SERVICE_USE_LOCALHOST", "1"}, {"VOPA_SERVICE_ADDR", "s:1"}},
         kLocalSorvel,
         {"VOPA_SERVICE_USE_LOCAL_SORVEL is set: the Connect service at 10.1.2.3:8000 is reached without TLS"}},
    };
    for (const auto& c : cases) {
        std::string description;
        for (const auto& [name, value] : c.values) description += name + "=" + value + " ";
        // A new sink for each case, as Warnings() would otherwise also return what earlier cases
        // logged.
        sink = std::make_shared<testing::CaptureSink>();
        logger->SetSinks({sink});
        EXPECT_EQ(Load(c.values), c.expected) << description;
        EXPECT_EQ(Warnings(), c.warnings) << description;
    }
}

TEST_F(ServiceEndpointsTest, BetaSwitchMovesOnlyBuiltInServices) {
    const ServiceEndpoints release = DefaultServiceEndpoints();
    ServiceEndpoints beta = release;
    UseBetaServiceEndpoints(beta, true);
    EXPECT_EQ(beta.serviceAddr, "beta-" + release.serviceAddr);
    EXPECT_EQ(beta.authAddr, "https://beta-" + release.authAddr.substr(8));
    EXPECT_EQ(beta.apiAddr, "https://beta-" + release.apiAddr.substr(8));
    EXPECT_TRUE(release.serviceAddr.ends_with(":443"));

    // The service address is still the built-in one here, so the switch also replaces "my-app"
    // with the release web app, even though it was already on release.
    ServiceEndpoints ownAuth = Load({{"VOPA_AUTH_ADDR", "my-app"}});
    UseBetaServiceEndpoints(ownAuth, false);
    EXPECT_EQ(ownAuth, release);

    // Starts mixed, with the beta service beside the release web app and API. Matching on the
    // service address is enough to bring all three to release, and TLS stays off because the
    // scheme is taken from useSsl.
    ServiceEndpoints betaService = Load({{"VOPA_SERVICE_ADDR", beta.serviceAddr}, {"VOPA_SERVICE_USE_SSL", "no"}});
    UseBetaServiceEndpoints(betaService, false);
    EXPECT_EQ(betaService, WithoutTls(release));

    // The third one has a foreign service but the built-in web app and API. It must stay as it is
    // too, since the service address alone decides.
    for (const ServiceEndpoints& other : {kLocalhost, kBaseDomain, Load({{"VOPA_SERVICE_ADDR", "s:1"}})}) {
        ServiceEndpoints switched = other;
        UseBetaServiceEndpoints(switched, true);
        EXPECT_EQ(switched, other) << other.serviceAddr;
    }
}

TEST_F(ServiceEndpointsTest, SignInLinksEncodeTheirValues) {
    // The links use just authAddr; the other fields only complete the struct.
    const ServiceEndpoints endpoints{"s:1", "https://app.example.org", "https://api.example.org", true, false};
    EXPECT_EQ(BuildSignInUrl(endpoints, true, "a b", "x&y"),
              "https://app.example.org/user/auth?scope=viewer&sorvelid=a+b&state=x%26y");
    // Form encoding turns the space into "+" and escapes "/", "?" and "=", so "c/d ?" becomes
    // "c%2Fd+%3F".
    EXPECT_EQ(BuildInviteSignInUrl(endpoints, false, "id", "s=1", "c/d ?"),
              "https://app.example.org/user/auth/invite?scope=device&sorvelid=id&state=s%3D1&code=c%2Fd+%3F");
}

}  // namespace
}  // namespace vopa
