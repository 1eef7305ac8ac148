/*
 * Checks the URL forms, the servers that pass through untouched, and the replacement of host names
 * by addresses. The first two run in the test process. Real lookups need names with fixed
 * addresses, so the fixture runs a probe program in an isolated environment, passes it the servers
 * as arguments and parses its printed lines back into servers and log texts, which the tests
 * compare in order.
 */
#include "peer/turn_server_dns_discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/task/event.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using Servers = TurnServerDnsDiscovery::Servers;

TEST(TurnServerDnsDiscoveryTest, SchemesGoToTheLongFormAndBack) {
    EXPECT_EQ(TurnServerDnsDiscovery::Normalize("turn:a:1?transport=udp"), "turn://a:1?transport=udp");
    EXPECT_EQ(TurnServerDnsDiscovery::Normalize("turns:a:443"), "turns://a:443");
    EXPECT_EQ(TurnServerDnsDiscovery::Normalize("stun:a:3478"), "stun://a:3478");
    // The match is by case, so a scheme in capitals is left as it is.
    EXPECT_EQ(TurnServerDnsDiscovery::Normalize("TURN:a:1"), "TURN:a:1");
    EXPECT_EQ(TurnServerDnsDiscovery::Denormalize("turns://1.2.3.4:443/?transport=udp"), "turns:1.2.3.4:443?transport=udp");
    EXPECT_EQ(TurnServerDnsDiscovery::Denormalize("turn://1.2.3.4:3478/"), "turn:1.2.3.4:3478");
}

// A stun URL and two address literals give no name to look up, so Resolve returns its input before
// any lookup. The bracketed IPv6 host shows that brackets do not make a literal look like a name.
TEST(TurnServerDnsDiscoveryTest, ServersWithoutATurnHostNameComeBackUnchanged) {
    const Servers servers = {
        {"stun:stun.example:3478", "", "", ""},
        {"turn:127.0.0.1:3478", "user", "secret", ""},
        {"turn:[::1]:3478?transport=tcp", "user", "secret", ""},
    };
    const TurnServerDnsDiscovery discovery(Logger::Instance()->GetComponent("pc2"));
    EXPECT_EQ(discovery.Resolve(servers), servers);

    Event delivered;
    Servers result;
    TurnServerDnsDiscovery::Discover(Logger::Instance()->GetComponent("pc2"), servers)->Then([&](const Servers& found) {
        result = found;
        delivered.Set();
    });
    // The callback writes to locals of this test, so the test must wait here before it reads
    // result or returns.
    delivered.Wait();
    EXPECT_EQ(result, servers);
}

// Discovery in a program of its own under libnss-wrapper, inside a network
// namespace without any way out: names resolve from a hosts file only.
class TurnDiscoveryNamesTest : public ::testing::Test {
protected:
    // Each server is one printed line cut into its fields: URL, username, credential and host
    // name, the last empty if the server was not replaced.
    struct Outcome {
        std::vector<std::vector<std::string>> servers;
        std::vector<std::string> log;
    };

    // `fixedNames` cleared: the system's resolver, which reaches no server there.
    Outcome Discover(const std::vector<std::vector<std::string>>& servers, bool fixedNames = true) {
        const std::string hosts = temp.WriteFile("hosts",
                                                 "127.0.0.1 localhost\n127.0.0.2 relay.test\n127.0.0.3 relay.test\n"
                                                 "127.0.0.4 other.test\n");
        // The program starts in new user and network namespaces. Without fixed names, env gets no
        // assignments and just runs the probe.
        std::vector<std::string> command = {"unshare", "-rn", "env"};
        if (fixedNames) {
            // libnss-wrapper hands names it does not know to the system's
            // resolver, which the sanitizer runtime cannot load: every name
            // asked for must be in the file.
            command.insert(command.end(), {"LD_PRELOAD=" VOPA_NSS_WRAPPER, "NSS_WRAPPER_HOSTS=" + hosts,
                                           "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
        }
        command.push_back(VOPA_TURN_DISCOVERY_PROBE);
        // Each server must have exactly three fields, because the probe reads its arguments in
        // groups of three.
        for (const auto& server : servers) command.insert(command.end(), server.begin(), server.end());
        const auto result = platform::testing::RunProgram(command);
        Outcome outcome;
        // A failed check does not end the function, so the missing result needs its own return
        // before it is used. Output of a run with a bad exit code is still parsed.
        EXPECT_TRUE(result && result->exitCode == 0);
        if (!result) return outcome;
        std::string line;
        for (char c : result->output) {
            if (c != '\n') {
                line.push_back(c);
                continue;
            }
            std::vector<std::string> fields;
            size_t start = 0;
            // Empty fields count: "stun:relay.test:3478" followed by three tabs gives four fields,
            // the last three empty. The piece behind the last tab is added after the loop.
            for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
                fields.push_back(line.substr(start, tab - start));
            }
            fields.push_back(line.substr(start));
            if (fields[0] == "log") outcome.log.push_back(fields[1]);
            else outcome.servers.push_back(fields);
            line.clear();
        }
        return outcome;
    }

    void SetUp() override {
        // The loader only warns about a missing preload library and runs the program anyway, so
        // the tests would go on without the fixed names; this stops them with a clear message.
        ASSERT_TRUE(std::filesystem::exists(VOPA_NSS_WRAPPER)) << "libnss-wrapper is missing";
    }

    platform::testing::ScopedTempDir temp;
};

// The hosts file gives relay.test two addresses, so one server becomes two, in the file's order.
// Port, query and credentials carry over to both.
TEST_F(TurnDiscoveryNamesTest, EveryAddressOfAHostBecomesAServerThatKeepsTheName) {
    const Outcome outcome = Discover({{"turns:relay.test:443?transport=udp", "user", "secret"}});
    EXPECT_EQ(outcome.servers, (std::vector<std::vector<std::string>>{
                                   {"turns:127.0.0.2:443?transport=udp", "user", "secret", "relay.test"},
                                   {"turns:127.0.0.3:443?transport=udp", "user", "secret", "relay.test"},
                               }));
    EXPECT_TRUE(outcome.log.empty());
}

// Five servers become seven: relay.test gives two entries for each of its two turn servers,
// other.test gives one, and the stun and capital TURN servers stay single. Two distinct names also
// take the parallel path of Resolve.
TEST_F(TurnDiscoveryNamesTest, ServersSharingAHostKeepTheirOwnCredentials) {
    const Outcome outcome = Discover({
        {"turn:relay.test:3478", "first", "one"},
        {"stun:relay.test:3478", "", ""},
        {"TURN:relay.test:3478", "capital", "x"},
        {"turn:other.test:3478?transport=tcp", "third", "three"},
        {"turn:relay.test:3478", "second", "two"},
    });
    EXPECT_EQ(outcome.servers, (std::vector<std::vector<std::string>>{
                                   {"turn:127.0.0.2:3478", "first", "one", "relay.test"},
                                   {"turn:127.0.0.3:3478", "first", "one", "relay.test"},
                                   {"stun:relay.test:3478", "", "", ""},
                                   {"TURN:relay.test:3478", "capital", "x", ""},
                                   {"turn:127.0.0.4:3478?transport=tcp", "third", "three", "other.test"},
                                   {"turn:127.0.0.2:3478", "second", "two", "relay.test"},
                                   {"turn:127.0.0.3:3478", "second", "two", "relay.test"},
                               }));
}

TEST_F(TurnDiscoveryNamesTest, AHostThatDoesNotResolveStaysAsGiven) {
    const Outcome outcome = Discover({{"turn:nowhere.test:3478", "user", "secret"}}, false);
    EXPECT_EQ(outcome.servers,
              (std::vector<std::vector<std::string>>{{"turn:nowhere.test:3478", "user", "secret", ""}}));
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(outcome.log.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It expects a negative code but leaves its value open.
    EXPECT_EQ(outcome.log[0].rfind("Could not resolve: nowhere.test (-", 0), 0u) << outcome.log[0];
}

}  // namespace
}  // namespace vopa
