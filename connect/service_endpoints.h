#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vopa {

class LogComponent;

// Where the Connect service, the account web app and the account API are.
struct ServiceEndpoints {
    std::string serviceAddr;  // "host:port"
    std::string authAddr;     // web app base URL, no trailing slash
    std::string apiAddr;      // API base URL
    // TLS on the Connect stream; also the scheme of the URLs built here.
    bool useSsl = true;
    bool ignoreCert = false;

    friend bool operator==(const ServiceEndpoints&, const ServiceEndpoints&) = default;
};

// The built-in release endpoints.
ServiceEndpoints DefaultServiceEndpoints();

// The process's endpoints, read from the environment on first use.
ServiceEndpoints& ProcessServiceEndpoints();

// The environment's endpoints. Later overrides beat earlier ones: a local
// service host, then a base domain, then localhost, then the single
// variables and the built-in defaults. Each override that turns TLS or its
// checks off logs a warning.
ServiceEndpoints LoadServiceEndpoints(const std::shared_ptr<LogComponent>& log);

// The variable's value when it is set, even to empty text.
std::string GetEnvironmentString(const char* name, const std::string& fallback);
// True when the text starts with t, T, y, Y or 1 to 9.
bool GetEnvironmentBool(const char* name, bool fallback);

void SetLocalServiceEndpoints(ServiceEndpoints& endpoints, bool useSsl, bool ignoreCert,
                              const std::string& serviceHost, uint16_t servicePort, const std::string& apiHost,
                              uint16_t apiPort, const std::string& authHost, uint16_t authPort);
// "sorvel.", "api." and "app." hosts of `domain`, all on 443 with TLS.
void SetServiceBaseDomain(ServiceEndpoints& endpoints, const std::string& domain);
// Moves built-in endpoints between the release and the beta hosts; an
// address of any other service is left alone.
void UseBetaServiceEndpoints(ServiceEndpoints& endpoints, bool beta);

// The browser sign-in links; id, state and code are form-encoded.
std::string BuildSignInUrl(const ServiceEndpoints& endpoints, bool viewer, const std::string& id,
                           const std::string& state);
std::string BuildInviteSignInUrl(const ServiceEndpoints& endpoints, bool viewer, const std::string& id,
                                 const std::string& state, const std::string& code);

}  // namespace vopa
