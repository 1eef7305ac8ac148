// Runs one TURN discovery on the servers given as arguments (url, username,
// credential, repeated) and prints each resulting server as a line of four
// tab-separated fields, then the log lines of the discovery as "log\t<text>".
// The tests start it under libnss-wrapper, which gives it fixed names.

#include <netdb.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "base/logging/log_dispatcher.h"
#include "base/logging/logger.h"
#include "peer/turn_server_dns_discovery.h"

namespace {

class PrintingSink : public vopa::LogSink {
public:
    void Log(const vopa::LogEntry& entry) override { lines.emplace_back(entry.Text()); }
    std::vector<std::string> lines;
};

// libnss-wrapper builds its table of the hosts file on the first lookup, with
// no lock: lookups made in parallel before that can find it half made.
void LoadFixedNames() {
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, nullptr, &found) == 0) freeaddrinfo(found);
}

}  // namespace

int main(int argc, char** argv) {
    LoadFixedNames();
    vopa::TurnServerDnsDiscovery::Servers servers;
    for (int i = 1; i + 2 < argc; i += 3) servers.push_back({argv[i], argv[i + 1], argv[i + 2], ""});
    auto sink = std::make_shared<PrintingSink>();
    vopa::Logger::Instance()->SetSinks({sink});
    const auto log = vopa::Logger::Instance()->GetComponent("pc2");
    const vopa::TurnServerDnsDiscovery discovery(log);
    for (const vopa::RtcIceServer& server : discovery.Resolve(servers)) {
        std::printf("%s\t%s\t%s\t%s\n", server.url.c_str(), server.username.c_str(), server.credential.c_str(),
                    server.hostname.c_str());
    }
    vopa::LogDispatcher::Flush();
    for (const std::string& line : sink->lines) std::printf("log\t%s\n", line.c_str());
    return 0;
}
