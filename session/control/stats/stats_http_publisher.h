#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "peer/xrtc/peer_connection_stats.h"

namespace httplib {
class Server;
class ThreadPool;
struct Request;
struct Response;
}  // namespace httplib

namespace vopa {

class LogComponent;

// The latest statistics report of each peer connection, by connection id.
class StatsPeerConnectionMap {
public:
    using Reports = std::map<std::string, xrtc::PeerConnectionStats>;

    // The entry of `connectionId`, made with an empty report when missing.
    xrtc::PeerConnectionStats& FindOrInsert(const std::string& connectionId) { return reports_[connectionId]; }
    void Erase(const std::string& connectionId) { reports_.erase(connectionId); }
    const Reports& reports() const { return reports_; }

private:
    Reports reports_;
};

// A debugging aid: GET "/stats" on 127.0.0.1 answers the latest report of
// every connection as one JSON object keyed by connection id. The port is
// the first free one from 60000 and is only logged. The answers carry no
// CORS headers, so web pages in the user's browser cannot read them.
class StatsHttpPublisher {
public:
    static constexpr int kFirstPort = 60000;
    static constexpr int kLastPort = 64999;

    explicit StatsHttpPublisher(const std::shared_ptr<LogComponent>& parentLog);
    StatsHttpPublisher(const StatsHttpPublisher&) = delete;
    StatsHttpPublisher& operator=(const StatsHttpPublisher&) = delete;
    ~StatsHttpPublisher();

    // Binds and starts serving; false when started before or no port is free.
    bool Start();
    // 0 until started.
    int port() const { return port_; }

    // Hold the mutex while using the map.
    std::mutex& mutex() { return mutex_; }
    StatsPeerConnectionMap& reports() { return reports_; }

private:
    void HandleOptions(const httplib::Request& request, httplib::Response& response);
    void HandleStatsRequest(const httplib::Request& request, httplib::Response& response);

    const std::unique_ptr<httplib::Server> server_;
    std::unique_ptr<httplib::ThreadPool> pool_;
    std::mutex mutex_;
    StatsPeerConnectionMap reports_;
    const std::shared_ptr<LogComponent> log_;
    int port_ = 0;
    std::atomic<bool> loopEnded_{false};
};

}  // namespace vopa
