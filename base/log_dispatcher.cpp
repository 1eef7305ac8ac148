#include "base/log_dispatcher.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "base/thread_runner_std_thread.h"

namespace vopa {
namespace {

std::once_flag runnerCreated;
// Never destroyed: entries may be posted until the very end of the process.
std::atomic<ThreadRunnerStdThread*> deliveryRunner{nullptr};

void FlushAtExit() { LogDispatcher::Flush(); }

// Null only when no thread could be started.
ThreadRunnerStdThread* DeliveryRunner() {
    std::call_once(runnerCreated, [] {
        // Runs under the logger's mutex: nothing here may log.
        try {
            auto runner = ThreadRunnerStdThread::Create("com.quorix.logger.async", ThreadPriority::Normal);
            deliveryRunner.store(runner.release());
        } catch (const std::system_error&) {
            return;
        }
        std::atexit(&FlushAtExit);
    });
    return deliveryRunner.load();
}

}  // namespace

void LogDispatcher::Post(std::shared_ptr<LogEntry> entry, const LogSinks& sinks, std::shared_ptr<LogFilter> filter) {
    ThreadRunnerStdThread* runner = DeliveryRunner();
    if (!runner) {
        // Better late and on the wrong thread than lost.
        Deliver(entry, sinks, filter);
        return;
    }
    // Submit holds the logger's mutex here, so tasks queue in submission order.
    runner->RunAsync([entry = std::move(entry), sinks, filter = std::move(filter)] { Deliver(entry, sinks, filter); });
}

void LogDispatcher::Flush() {
    ThreadRunnerStdThread* runner = deliveryRunner.load();
    if (!runner || runner->IsCurrentThread()) return;
    runner->RunSync([] {});
}

void LogDispatcher::Deliver(const std::shared_ptr<LogEntry>& entry, const LogSinks& sinks,
                            const std::shared_ptr<LogFilter>& filter) {
    const auto entries = filter ? filter->Filter(entry) : std::vector<std::shared_ptr<LogEntry>>{entry};
    for (const auto& delivered : entries) {
        for (const auto& sink : sinks) sink->Log(*delivered);
    }
}

}  // namespace vopa
