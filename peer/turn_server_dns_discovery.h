#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/logging/log_component.h"
#include "base/signals/promise.h"
#include "peer/rtc_ice_server.h"

namespace vopa {

// Resolves the host names of "turn" and "turns" servers to IPv4 addresses
// and replaces each such server by one entry per address, its host name
// kept beside. Runs on a pool thread; servers whose host cannot be resolved
// stay as given.
class TurnServerDnsDiscovery {
public:
    using Servers = std::vector<RtcIceServer>;

    // Returns at once; the promise is always set, at worst with `servers`.
    static std::shared_ptr<Promise<Servers>> Discover(const std::shared_ptr<LogComponent>& log, Servers servers);

    explicit TurnServerDnsDiscovery(std::shared_ptr<LogComponent> log) : log_(std::move(log)) {}

    // The resolution itself, on the calling thread.
    Servers Resolve(const Servers& servers) const;

    // "turn:" to "turn://" and the like, for the URL parser.
    static std::string Normalize(const std::string& url);
    // Back to the short form, without the "/" the composer adds.
    static std::string Denormalize(const std::string& url);

private:
    const std::shared_ptr<LogComponent> log_;
};

}  // namespace vopa
