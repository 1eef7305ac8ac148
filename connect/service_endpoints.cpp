/*
 * Works out where the Connect service, the web app and the API are reached, and builds the browser
 * sign-in links from the result. Loading starts with single variables, then lets broader overrides
 * replace the whole struct in a fixed order, so the last one set wins. The process-wide copy is
 * handed out by reference, so a change made through it is seen by its other users.
 */
#include "connect/service_endpoints.h"

#include <fmt/format.h>

#include <cstdlib>

#include "base/logging/log.h"
#include "base/strings/url.h"

namespace vopa {
namespace {

struct BuiltInHosts {
    const char* service;
    const char* auth;
    const char* api;
};

constexpr BuiltInHosts kRelease{"sorvel.vopa.net", "app.vopa.net", "api.vopa.net"};
constexpr BuiltInHosts kBeta{"beta-sorvel.vopa.net", "beta-app.vopa.net", "beta-api.vopa.net"};
constexpr uint16_t kTlsPort = 443;
constexpr uint16_t kLocalServicePort = 8000;
constexpr uint16_t kLocalAuthPort = 3000;

// The port is part of the text. UseBetaServiceEndpoints compares whole strings, so a built-in host
// written without ":443" does not count as built-in.
std::string ServiceAddress(const BuiltInHosts& hosts) {
    return fmt::format("{}:{}", hosts.service, kTlsPort);
}

const char* SchemePrefix(bool useSsl) {
    return useSsl ? "https://" : "http://";
}

// The service and the API share one host and port 8000; the web app is on the same host at 3000.
// TLS is off and ignoreCert is on.
void SetLocalService(ServiceEndpoints& endpoints, const std::string& host) {
    SetLocalServiceEndpoints(endpoints, false, true, host, kLocalServicePort, host, kLocalServicePort, host,
                             kLocalAuthPort);
}

const char* ScopeWord(bool viewer) {
    return viewer ? "viewer" : "device";
}

}  // namespace

std::string GetEnvironmentString(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // getenv gives null just for an unset variable, so empty text is returned as a value and does
    // not bring in the fallback.
    return value ? std::string(value) : fallback;
}

bool GetEnvironmentBool(const char* name, bool fallback) {
    // The fallback passes through the same parsing as a real value. A variable set to empty text
    // gives false even when the fallback is true.
    const std::string text = GetEnvironmentString(name, fallback ? "true" : "false");
    if (text.empty()) return false;
    // The first character alone decides, so "on" and "01" both read as false.
    const char first = text.front();
    return first == 't' || first == 'T' || first == 'y' || first == 'Y' || (first >= '1' && first <= '9');
}

// Does not look at the environment. The result equals that of LoadServiceEndpoints with none of
// its variables set.
ServiceEndpoints DefaultServiceEndpoints() {
    return ServiceEndpoints{ServiceAddress(kRelease), std::string("https://") + kRelease.auth,
                            std::string("https://") + kRelease.api, true, false};
}

ServiceEndpoints LoadServiceEndpoints(const std::shared_ptr<LogComponent>& log) {
    ServiceEndpoints endpoints;
    endpoints.useSsl = GetEnvironmentBool("VOPA_SERVICE_USE_SSL", true);
    const std::string scheme = SchemePrefix(endpoints.useSsl);
    endpoints.serviceAddr = GetEnvironmentString("VOPA_SERVICE_ADDR", ServiceAddress(kRelease));
    endpoints.authAddr = scheme + GetEnvironmentString("VOPA_AUTH_ADDR", kRelease.auth);
    endpoints.apiAddr = scheme + GetEnvironmentString("VOPA_API_ADDR", kRelease.api);
    endpoints.ignoreCert = GetEnvironmentBool("VOPA_SERVICE_IGNORE_CERT", false);

    // The variable that last turned TLS or its checks off, when no later
    // override turned them on again.
    const char* insecureBy = endpoints.ignoreCert ? "VOPA_SERVICE_IGNORE_CERT" : nullptr;
    // Comes after the certificate flag and so takes over the name when both apply, matching the
    // "without TLS" wording chosen below.
    if (!endpoints.useSsl) insecureBy = "VOPA_SERVICE_USE_SSL";
    if (GetEnvironmentBool("VOPA_SERVICE_USE_LOCALHOST", false)) {
        // Overwrites all five fields, so nothing read from the single variables above remains.
        SetLocalService(endpoints, "localhost");
        insecureBy = "VOPA_SERVICE_USE_LOCALHOST";
    }
    const std::string baseDomain = GetEnvironmentString("VOPA_SERVICE_BASE_DOMAIN", "");
    if (!baseDomain.empty()) {
        SetServiceBaseDomain(endpoints, baseDomain);
        // SetServiceBaseDomain has just turned TLS and certificate checks on, so an earlier cause
        // no longer holds.
        insecureBy = nullptr;
    }
    // Read last, so it beats the base domain too. The value is a host and not a flag: "1" would be
    // used as a host name.
    const std::string localHost = GetEnvironmentString("VOPA_SERVICE_USE_LOCAL_SORVEL", "");
    if (!localHost.empty()) {
        SetLocalService(endpoints, localHost);
        insecureBy = "VOPA_SERVICE_USE_LOCAL_SORVEL";
    }
    // At most one warning is logged for each load, naming the cause that is still in force at the
    // end.
    if (insecureBy) {
        VOPA_LOG_WARN(log, "{} is set: the Connect service at {} is reached {}", insecureBy, endpoints.serviceAddr,
                      endpoints.useSsl ? "without verifying its certificate" : "without TLS");
    }
    return endpoints;
}

ServiceEndpoints& ProcessServiceEndpoints() {
    // Loaded once, on the first call; C++ makes other threads that arrive meanwhile wait. Later
    // changes to the environment have no effect on it.
    static ServiceEndpoints endpoints = LoadServiceEndpoints(Logger::Instance()->GetComponent("endpoints"));
    return endpoints;
}

void SetLocalServiceEndpoints(ServiceEndpoints& endpoints, bool useSsl, bool ignoreCert,
                              const std::string& serviceHost, uint16_t servicePort, const std::string& apiHost,
                              uint16_t apiPort, const std::string& authHost, uint16_t authPort) {
    const char* scheme = useSsl ? "https" : "http";
    endpoints.serviceAddr = fmt::format("{}:{}", serviceHost, servicePort);
    endpoints.apiAddr = fmt::format("{}://{}:{}", scheme, apiHost, apiPort);
    endpoints.authAddr = fmt::format("{}://{}:{}", scheme, authHost, authPort);
    endpoints.useSsl = useSsl;
    endpoints.ignoreCert = ignoreCert;
}

void SetServiceBaseDomain(ServiceEndpoints& endpoints, const std::string& domain) {
    SetLocalServiceEndpoints(endpoints, true, false, fmt::format("sorvel.{}", domain), kTlsPort,
                             fmt::format("api.{}", domain), kTlsPort, fmt::format("app.{}", domain), kTlsPort);
}

void UseBetaServiceEndpoints(ServiceEndpoints& endpoints, bool beta) {
    // Only the service address decides. If it is built-in, all three addresses are replaced below,
    // including a web app or API address that was set separately.
    if (endpoints.serviceAddr != ServiceAddress(kRelease) && endpoints.serviceAddr != ServiceAddress(kBeta)) return;
    const BuiltInHosts& hosts = beta ? kBeta : kRelease;
    // The scheme follows the current useSsl, and neither flag is changed, so a TLS choice made
    // earlier survives the switch.
    const std::string scheme = SchemePrefix(endpoints.useSsl);
    endpoints.serviceAddr = ServiceAddress(hosts);
    endpoints.apiAddr = scheme + hosts.api;
    endpoints.authAddr = scheme + hosts.auth;
}

std::string BuildSignInUrl(const ServiceEndpoints& endpoints, bool viewer, const std::string& id,
                           const std::string& state) {
    // authAddr goes in as it stands, so a slash at its end would be doubled. Encoding keeps a
    // value from ending early: a state of "x&y" becomes "x%26y" instead of starting a new
    // parameter.
    return fmt::format("{}/user/auth?scope={}&sorvelid={}&state={}", endpoints.authAddr, ScopeWord(viewer),
                       Url::Encode(id), Url::Encode(state));
}

std::string BuildInviteSignInUrl(const ServiceEndpoints& endpoints, bool viewer, const std::string& id,
                                 const std::string& state, const std::string& code) {
    return fmt::format("{}/user/auth/invite?scope={}&sorvelid={}&state={}&code={}", endpoints.authAddr,
                       ScopeWord(viewer), Url::Encode(id), Url::Encode(state), Url::Encode(code));
}

}  // namespace vopa
