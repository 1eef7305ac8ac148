#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>

#include "base/task/event.h"
#include "base/task/thread_runner.h"

namespace vopa {

struct Parallel {
    // At most 16 workers.
    static constexpr size_t kMaxWorkers = 16;

    // Calls `function` on every element of [first, last) from min(`count`, 16)
    // tasks on `runner`, each taking the next element until none is left.
    // The event is set once every call has returned (at once for an empty
    // range). The range and the function must live until then.
    template <typename Iterator, typename Function>
    static std::shared_ptr<Event> ForEachAsync(Iterator first, Iterator last, size_t count, Function function,
                                               ThreadRunner& runner);
};

template <typename Iterator, typename Function>
std::shared_ptr<Event> Parallel::ForEachAsync(Iterator first, Iterator last, size_t count, Function function,
                                              ThreadRunner& runner) {
    auto done = std::make_shared<Event>();
    const size_t workers = std::min(count, kMaxWorkers);
    if (first == last || workers == 0) {
        done->Set();
        return done;
    }
    struct Work {
        Work(Iterator from, Iterator to, size_t count, Function fn)
            : next(from), last(to), running(count), function(std::move(fn)) {}
        std::mutex mutex;
        Iterator next;
        Iterator last;
        size_t running;
        Function function;
    };
    auto work = std::make_shared<Work>(first, last, workers, std::move(function));
    for (size_t i = 0; i < workers; ++i) {
        runner.RunAsync([work, done] {
            for (;;) {
                Iterator item;
                {
                    std::lock_guard lock(work->mutex);
                    if (work->next == work->last) {
                        if (--work->running == 0) done->Set();
                        return;
                    }
                    item = work->next++;
                }
                work->function(*item);
            }
        });
    }
    return done;
}

}  // namespace vopa
