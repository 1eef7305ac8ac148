/*
 * Replaces each turn: or turns: server that has a host name by one entry per IPv4 address of that
 * name. Discover queues the work on the thread pool and delivers the result through a promise;
 * Resolve does the same work on its caller's thread. Resolve first parses the URLs and gathers the
 * distinct names, then looks them up, in parallel if there are several, and last walks the servers
 * again in their given order to build the result. The lookups share one map, written under a mutex
 * and read only after they have ended.
 */
#include "peer/turn_server_dns_discovery.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "base/logging/log.h"
#include "base/strings/url.h"
#include "base/task/parallel.h"
#include "base/task/thread_pool.h"

namespace vopa {
namespace {

constexpr int kPoolType = 1;

struct SchemeForm {
    const char* shortForm;
    const char* longForm;
};
constexpr SchemeForm kSchemeForms[] = {{"turn:", "turn://"}, {"turns:", "turns://"}, {"stun:", "stun://"}};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t found = text.find(from); found != std::string::npos; found = text.find(from, found + to.size())) {
        text.replace(found, from.size(), to);
    }
    return text;
}

// By the text: the URL parser folds the scheme's case, and a scheme in
// capitals is not ours to resolve.
bool IsTurn(const std::string& normalizedUrl) {
    return normalizedUrl.starts_with("turn://") || normalizedUrl.starts_with("turns://");
}

// Brackets come off first, since inet_pton accepts "::1" but not "[::1]". The in6_addr has room
// for either family: 16 bytes for IPv6, 4 for IPv4.
bool IsAddressLiteral(std::string host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    in6_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

struct Resolution {
    std::vector<sockaddr_storage> addresses;
    int code = 0;
};

Resolution ResolveName(const std::string& name) {
    addrinfo hints{};
    // With no socket type in the hints, getaddrinfo may list one address several times, once per
    // type. Resolve drops these repeats when it builds its entries.
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    Resolution resolution;
    resolution.code = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    // A failed getaddrinfo leaves no list to free, so only its code goes back, with no addresses.
    if (resolution.code != 0) return resolution;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        sockaddr_storage address{};
        std::memcpy(&address, entry->ai_addr, std::min<size_t>(entry->ai_addrlen, sizeof(address)));
        resolution.addresses.push_back(address);
    }
    freeaddrinfo(found);
    return resolution;
}

std::string AddressText(const sockaddr_storage& address) {
    // The buffer is longer than any IPv6 text, and its zero fill makes another address family give
    // an empty string.
    char text[128] = {};
    if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof(text));
    } else if (address.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof(text));
    }
    return text;
}

}  // namespace

std::shared_ptr<Promise<TurnServerDnsDiscovery::Servers>> TurnServerDnsDiscovery::Discover(
    const std::shared_ptr<LogComponent>& log, Servers servers) {
    auto promise = std::make_shared<Promise<Servers>>();
    auto discovery = std::make_shared<TurnServerDnsDiscovery>(log);
    // The task holds the promise, the discovery and the servers itself, so the caller need not
    // keep anything alive until it has run.
    ThreadPool::Get(kPoolType).RunAsync([promise, discovery, servers = std::move(servers)] {
        promise->Set(discovery->Resolve(servers));
    });
    return promise;
}

std::string TurnServerDnsDiscovery::Normalize(const std::string& url) {
    std::string text = url;
    for (const SchemeForm& form : kSchemeForms) text = ReplaceAll(std::move(text), form.shortForm, form.longForm);
    return text;
}

std::string TurnServerDnsDiscovery::Denormalize(const std::string& url) {
    std::string text = url;
    for (const SchemeForm& form : kSchemeForms) text = ReplaceAll(std::move(text), form.longForm, form.shortForm);
    text.erase(std::remove(text.begin(), text.end(), '/'), text.end());
    return text;
}

TurnServerDnsDiscovery::Servers TurnServerDnsDiscovery::Resolve(const Servers& servers) const {
    std::vector<Url> urls;
    std::vector<bool> turn;
    std::set<std::string> names;
    for (const RtcIceServer& server : servers) {
        const std::string normalized = Normalize(server.url);
        // urls and turn grow in step with servers, so that index i means the same server in all
        // three when the result is built.
        const Url& url = urls.emplace_back(normalized);
        turn.push_back(IsTurn(normalized));
        if (turn.back() && !IsAddressLiteral(url.host)) names.insert(url.host);
    }
    if (names.empty()) return servers;

    std::mutex mutex;
    std::map<std::string, Resolution> resolved;
    const auto resolve = [&](const std::string& name) {
        // The lookup runs before the lock is taken, so a slow name does not hold up the others;
        // the mutex guards only the write to the map.
        Resolution resolution = ResolveName(name);
        std::lock_guard lock(mutex);
        resolved[name] = std::move(resolution);
    };
    if (names.size() == 1) {
        resolve(*names.begin());
    } else {
        Parallel::ForEachAsync(names.begin(), names.end(), names.size(), resolve, ThreadPool::Get(kPoolType))->Wait();
    }

    Servers result;
    for (size_t i = 0; i < servers.size(); ++i) {
        const RtcIceServer& server = servers[i];
        const Url& url = urls[i];
        // The flag is tested before the map because a stun server may share its host with a turn
        // server and must still pass through unchanged. Address literals were not looked up, so
        // they are not found and pass through too.
        const auto found = turn[i] ? resolved.find(url.host) : resolved.end();
        if (found == resolved.end()) {
            result.push_back(server);
            continue;
        }
        if (found->second.code != 0) {
            VOPA_LOG_ERROR(log_, "Could not resolve: {} ({})", url.host, found->second.code);
            result.push_back(server);
            continue;
        }
        for (const sockaddr_storage& address : found->second.addresses) {
            Url byAddress = url;
            byAddress.host = AddressText(address);
            RtcIceServer entry{Denormalize(byAddress.ToString()), server.username, server.credential, url.host};
            // Only true repeats go: servers that share a host but not their
            // credentials are all kept.
            if (std::find(result.begin(), result.end(), entry) == result.end()) result.push_back(std::move(entry));
        }
    }
    return result;
}

}  // namespace vopa
