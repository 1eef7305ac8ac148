#pragma once

#include <cstdio>
#include <cstdlib>

#include "base/task/thread_runner.h"

namespace vopa {

// Debug-build check, in the manner of Chromium's sequence checker, that an
// object belonging to one runner is called on that runner's thread only;
// other threads must post to it. Free in release builds.
class RunnerChecker {
public:
    explicit RunnerChecker(const ThreadRunner* runner = nullptr) : runner_(runner) {}

    void Bind(const ThreadRunner* runner) { runner_ = runner; }

    // Aborts, naming `where`, when called off the bound runner's thread;
    // passes while no runner is bound.
    void Check([[maybe_unused]] const char* where) const {
#ifndef NDEBUG
        if (runner_ == nullptr || runner_->IsCurrentThread()) return;
        std::fprintf(stderr, "%s: called off the thread of the runner it belongs to\n", where);
        std::abort();
#endif
    }

private:
    const ThreadRunner* runner_;
};

}  // namespace vopa
