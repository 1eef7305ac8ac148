/*
 * Serves the reports held in the shared map over a local HTTP server. Start registers the
 * handlers, searches for a port and hands the accept loop to a pool thread; requests then read the
 * map under the mutex that writers also hold. The destructor ends the loop before it joins the
 * pool.
 */
#include "session/control/stats/stats_http_publisher.h"

#include <httplib.h>
#include <json/writer.h>

#include <thread>

#include "base/logging/log.h"
#include "base/strings/parse_json.h"

namespace vopa {
namespace {

constexpr size_t kPoolThreads = 4;
constexpr const char* kHost = "127.0.0.1";

}  // namespace

StatsHttpPublisher::StatsHttpPublisher(const std::shared_ptr<LogComponent>& parentLog)
    : server_(std::make_unique<httplib::Server>()), log_(parentLog->CreateChild("stats_httppub")) {
    // No address reuse: a port that another socket holds fails to bind, and
    // the search moves on to the next one.
    server_->set_socket_options([](socket_t) {});
}

StatsHttpPublisher::~StatsHttpPublisher() {
    // Without a call to Start there is no pool and no loop to end.
    if (pool_) {
        // The accept loop may not have begun yet; stopping before it runs
        // would leave it serving forever.
        while (!server_->is_running() && !loopEnded_) std::this_thread::yield();
        server_->stop();
        // Must follow stop: shutdown waits for the pool's threads, and one of them is inside the
        // accept loop until the server stops.
        pool_->shutdown();
    }
}

bool StatsHttpPublisher::Start() {
    if (port_ != 0) return false;
    pool_ = std::make_unique<httplib::ThreadPool>(kPoolThreads);
    server_->Options("/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
        HandleOptions(request, response);
    });
    server_->Get("/stats", [this](const httplib::Request& request, httplib::Response& response) {
        HandleStatsRequest(request, response);
    });
    for (int port = kFirstPort; port <= kLastPort; ++port) {
        if (!server_->bind_to_port(kHost, port)) continue;
        port_ = port;
        VOPA_LOG_INFO(log_, "Starting stats publisher on port: {}", port);
        // The loop occupies one pool thread for as long as it serves, so Start returns at once.
        // The flag is also set when listening ends immediately, which keeps the destructor from
        // waiting for a server that never runs.
        pool_->enqueue([this] {
            server_->listen_after_bind();
            loopEnded_ = true;
        });
        return true;
    }
    pool_.reset();
    VOPA_LOG_ERROR(log_, "Could not find port for local stats publisher");
    return false;
}

void StatsHttpPublisher::HandleOptions(const httplib::Request&, httplib::Response& response) {
    response.set_header("Connection", "close");
}

void StatsHttpPublisher::HandleStatsRequest(const httplib::Request&, httplib::Response& response) {
    // Starts as JSON null and becomes an object with the first report, so a map without entries is
    // answered as "null".
    Json::Value document;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [connectionId, report] : reports_.reports()) {
            const std::optional<Json::Value> parsed = ParseJson(report.ToJSON().GetData());
            if (!parsed) {
                VOPA_LOG_ERROR(log_, "Could not parse stats json");
                // One unreadable report is left out; the others are still answered.
                continue;
            }
            document[connectionId] = *parsed;
        }
    }
    response.set_content(Json::FastWriter().write(document), "application/json");
}

}  // namespace vopa
