#pragma once

#include <sys/types.h>

namespace vopa {

// Priority levels of the runners' threads: 0 below normal, 1 normal (the
// default everywhere), 2 above normal, 3 highest, 4 time critical.
struct ThreadPriority {
    static constexpr int BelowNormal = 0;
    static constexpr int Normal = 1;
    static constexpr int AboveNormal = 2;
    static constexpr int Highest = 3;
    static constexpr int TimeCritical = 4;
};

// Gives the thread with kernel id `thread` the nice value of `level`
// (5, 0, -5, -10, -20). A level outside 0..4 returns false without a change
// or a log line; a change the system refuses is logged and returns false.
bool SetThreadPriorityLevel(pid_t thread, int level);

}  // namespace vopa
