/*
 * Binds a repeating timer to the runner at one-second intervals and starts it on connection-state
 * changes.
 */
#include "peer/pc2_stats_timer.h"

namespace vopa {
namespace {

const TimeVal kInterval{1, 0};

}  // namespace

void Pc2StatsTimer::Init(ThreadRunner* runner, Request request) { timer_.Init(runner, kInterval, std::move(request)); }

void Pc2StatsTimer::ConnectionStateChanged() { timer_.Start(kInterval); }

}  // namespace vopa
