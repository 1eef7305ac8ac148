#include "base/signals/signal_connections.h"

#include <algorithm>
#include <thread>

namespace vopa {
namespace {

// The blocks this thread is posting through now. A post can end up
// destroying its own owner (a runner that drops the task at once), which
// must not wait for itself.
thread_local std::vector<const SignalConnections::ControlBlock*> postingHere;

}  // namespace

void SignalConnections::ControlBlock::WaitForPostsElsewhere() const {
    const auto here = static_cast<int>(std::count(postingHere.begin(), postingHere.end(), this));
    // A post takes no lock and runs no callback, so this wait is short.
    while (postsInProgress.load() > here) std::this_thread::yield();
}

void SignalConnections::ControlBlock::DisconnectAll(bool wait) {
    for (const auto& connection : connections) connection.disconnect();
    if (wait) {
        // Every flag is already cleared, so waiting for one connection never
        // lets another start a call.
        for (const auto& connection : connections) {
            connection.disconnect();
            connection.wait_until_idle();
        }
    }
    connections.clear();
}

SignalConnections::SignalConnections(std::string name, ThreadRunner* runner)
    : block_(std::make_shared<ControlBlock>(std::move(name), runner)) {}

SignalConnections::~SignalConnections() {
    block_->ownerGone.store(true);
    block_->WaitForPostsElsewhere();
    block_->DisconnectAll(false);
}

void SignalConnections::Add(signals::connection connection) {
    if (connection.connected()) block_->connections.push_back(std::move(connection));
}

void SignalConnections::DisconnectAll(bool wait) { block_->DisconnectAll(wait); }

}  // namespace vopa

namespace vopa::signal_connections_detail {

PostInProgress::PostInProgress(SignalConnections::ControlBlock& block) : block_(block) {
    postingHere.push_back(&block_);
    block_.postsInProgress.fetch_add(1);
}

PostInProgress::~PostInProgress() {
    block_.postsInProgress.fetch_sub(1);
    postingHere.erase(std::find(postingHere.begin(), postingHere.end(), &block_));
}

}  // namespace vopa::signal_connections_detail
