/*
 * Runs the publisher on a real loopback port and asks it with curl, comparing whole answers, head
 * and body. Tests that need reports put them into the map under the publisher's mutex and build
 * the expected JSON from the same reports. The port search is tested with a plain socket that
 * holds the first port.
 */
#include "session/control/stats/stats_http_publisher.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "platform/testing/run_program.h"
#include "session/control/testing/engine_stats_reports.h"

namespace vopa {
namespace {

using ::testing::Contains;

// curl from Debian as the client: the whole answer, head and body.
std::string Curl(int port, const std::string& path, const std::string& method = "GET") {
    // The time limit keeps a server that does not answer from hanging the test, and "--noproxy *"
    // makes curl ignore proxy settings of the environment.
    const auto result = platform::testing::RunProgram({"curl", "-sS", "-i", "--max-time", "10", "--noproxy", "*", "-X",
                                                        method, "http://127.0.0.1:" + std::to_string(port) + path});
    EXPECT_TRUE(result) << "curl did not run";
    if (!result) return {};
    EXPECT_EQ(result->exitCode, 0);
    return result->output;
}

// Because the whole head is compared, an additional header, such as a CORS one, makes the tests
// fail.
std::string Answer(const std::string& contentType, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nContent-Type: " + contentType +
           "\r\nKeep-Alive: timeout=5, max=5\r\n\r\n" + body;
}

class StatsHttpPublisherTest : public ::testing::Test {
protected:
    StatsHttpPublisherTest() { logger->SetSinks({sink}); }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    StatsHttpPublisher publisher{logger->GetComponent("pc_server")};
};

TEST_F(StatsHttpPublisherTest, NoConnectionAnswersNull) {
    ASSERT_TRUE(publisher.Start());
    // A second Start is refused while the first one's server goes on answering.
    EXPECT_FALSE(publisher.Start());
    EXPECT_EQ(Curl(publisher.port(), "/stats"), Answer("application/json", "null\n"));
}

TEST_F(StatsHttpPublisherTest, EveryConnectionsLatestReportUnderItsId) {
    const auto& reports = testing::EngineStatsReports::Shared();
    ASSERT_EQ(reports.error, "");
    ASSERT_TRUE(publisher.Start());
    {
        // The lock must be released before curl runs: the handler takes the same mutex on another
        // thread, and the request would wait until curl's time limit.
        std::lock_guard lock(publisher.mutex());
        publisher.reports().FindOrInsert("b") = reports.callee;
        publisher.reports().FindOrInsert("a") = reports.callee;
        // Overwrites the callee's report under "a", so the answer must show the later one.
        publisher.reports().FindOrInsert("a") = reports.caller;
    }
    Json::Value expected;
    Json::Reader reader;
    ASSERT_TRUE(reader.parse(reports.caller.ToJSON().GetData(), expected["a"]));
    ASSERT_TRUE(reader.parse(reports.callee.ToJSON().GetData(), expected["b"]));
    EXPECT_EQ(Curl(publisher.port(), "/stats"), Answer("application/json", Json::FastWriter().write(expected)));

    {
        std::lock_guard lock(publisher.mutex());
        publisher.reports().Erase("a");
    }
    // An erased connection disappears from the next answer, while "b" stays.
    expected.removeMember("a");
    EXPECT_EQ(Curl(publisher.port(), "/stats"), Answer("application/json", Json::FastWriter().write(expected)));
}

TEST_F(StatsHttpPublisherTest, OptionsOnAnyPathAndOtherRequests) {
    ASSERT_TRUE(publisher.Start());
    const std::string options = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\nKeep-Alive: timeout=5, max=5\r\n\r\n";
    EXPECT_EQ(Curl(publisher.port(), "/stats", "OPTIONS"), options);
    // No handler names this path; the catch-all pattern for OPTIONS answers it, whereas a GET
    // outside "/stats" is a 404.
    EXPECT_EQ(Curl(publisher.port(), "/any/where", "OPTIONS"), options);
    EXPECT_THAT(Curl(publisher.port(), "/other"), ::testing::StartsWith("HTTP/1.1 404 Not Found\r\n"));
}

// Binding without address reuse moves past a port that is in use.
TEST_F(StatsHttpPublisherTest, TakesThePortAfterATakenOne) {
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(StatsHttpPublisher::kFirstPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Needs port 60000 to be free on the machine, since the test itself has to be the one that
    // takes it.
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "port 60000 is in use";
    ASSERT_EQ(listen(holder, 1), 0);
    ASSERT_TRUE(publisher.Start());
    // The holder stays open until Start has chosen its port; closed earlier, it would leave 60000
    // free to bind.
    close(holder);
    EXPECT_EQ(publisher.port(), StatsHttpPublisher::kFirstPort + 1);
    EXPECT_THAT(sink->texts(), Contains("Starting stats publisher on port: 60001"));
    EXPECT_EQ(Curl(publisher.port(), "/stats"), Answer("application/json", "null\n"));
}

}  // namespace
}  // namespace vopa
