/*
 * Checks the promises of the delivery thread: submission order, a thread of its own, sinks fixed
 * at submission, and flushes that neither miss entries nor deadlock. Most tests log through a
 * private logger, flush, and then inspect their sinks. The last one runs in a child process,
 * because it has to watch entries being delivered while that process exits.
 */
#include "base/logging/log_dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging/log.h"
#include "base/testing/capture_sink.h"

namespace vopa {
namespace {

// Records on which thread each entry arrived.
class ThreadRecordingSink : public LogSink {
public:
    void Log(const LogEntry&) override {
        std::lock_guard lock(mutex_);
        threads_.push_back(std::this_thread::get_id());
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    // The delivery thread writes the list while the test's thread reads it.
    std::mutex mutex_;
    std::vector<std::thread::id> threads_;
};

class LogDispatcherTest : public ::testing::Test {
protected:
    std::shared_ptr<Logger> logger = Logger::Create();
    // Initialised from the logger, which therefore has to be declared first.
    std::shared_ptr<LogComponent> log = logger->GetComponent("test");
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
};

TEST_F(LogDispatcherTest, DeliversInSubmissionOrderOnOneThreadOfItsOwn) {
    auto threads = std::make_shared<ThreadRecordingSink>();
    logger->SetSinks({sink, threads});
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        VOPA_LOG_INFO(log, "entry {}", i);
        expected.push_back("entry " + std::to_string(i));
    }
    LogDispatcher::Flush();
    EXPECT_EQ(sink->texts(), expected);
    const auto seen = threads->threads();
    // Stops the test here if entries are missing, since front() on an empty list is undefined.
    ASSERT_EQ(seen.size(), 200u);
    EXPECT_NE(seen.front(), std::this_thread::get_id());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), seen.front()), 200);
}

TEST_F(LogDispatcherTest, QueuedEntriesKeepTheSinksOfTheirSubmission) {
    logger->SetSinks({sink});
    VOPA_LOG_INFO(log, "before");
    // With no sinks "after" goes nowhere, while "before" carries the outputs that were current
    // when it was logged, even if it is still queued at this point.
    logger->SetSinks({});
    VOPA_LOG_INFO(log, "after");
    LogDispatcher::Flush();
    EXPECT_EQ(sink->texts(), std::vector<std::string>{"before"});
}

// A sink that flushes from the delivery thread, as a sink that logs might.
class FlushingSink : public LogSink {
public:
    void Log(const LogEntry&) override {
        // A flush that waited here would wait for the very entry being delivered, and the thread
        // would block itself for good.
        LogDispatcher::Flush();
        ++delivered;
    }
    // A plain int is enough: the test reads it after a flush, and the dispatcher's mutex orders
    // that read after the increments.
    int delivered = 0;
};

TEST_F(LogDispatcherTest, FlushFromTheDeliveryThreadReturnsAtOnce) {
    auto flushing = std::make_shared<FlushingSink>();
    logger->SetSinks({flushing});
    VOPA_LOG_INFO(log, "one");
    VOPA_LOG_INFO(log, "two");
    LogDispatcher::Flush();
    EXPECT_EQ(flushing->delivered, 2);
}

TEST_F(LogDispatcherTest, EntriesFromManyThreadsAllArriveBeforeFlushReturns) {
    logger->SetSinks({sink});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) VOPA_LOG_INFO(log, "entry");
        });
    }
    // Joining first means all 4 * 250 entries were posted before the flush fixes how far it has to
    // wait.
    for (auto& thread : threads) thread.join();
    LogDispatcher::Flush();
    EXPECT_EQ(sink->entries().size(), 1000u);
}

// Writes each entry to standard error, where the exit test looks for it.
// Output is held back until the process has begun to exit, and is slow from
// then on, so the entries are certainly still queued while exit runs.
std::promise<void> exitBegan;

class SlowStderrSink : public LogSink {
public:
    void Log(const LogEntry& entry) override {
        // Waits for the first entry only, because get_future() throws when called a second time on
        // the same promise. The time limit keeps the process from hanging if exit is not reached.
        if (!waited_) {
            waited_ = true;
            exitBegan.get_future().wait_for(std::chrono::seconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The precision argument bounds the output, so the text need not end in a null character.
        std::fprintf(stderr, "%.*s\n", static_cast<int>(entry.Text().size()), entry.Text().data());
    }

private:
    bool waited_ = false;
};

TEST(LogDispatcherExitTest, EntriesStillQueuedAtExitAreDelivered) {
    // This style starts the test program afresh for the child. A plain fork would copy the state
    // of a delivery thread started by earlier tests but not the thread itself, and the flush at
    // exit would wait forever.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto logger = Logger::Create();
            logger->SetSinks({std::make_shared<SlowStderrSink>()});
            const auto log = logger->GetComponent("exit");
            VOPA_LOG_INFO(log, "first line");
            // Registered after the delivery thread's own exit handler, so it runs first.
            std::atexit([] { exitBegan.set_value(); });
            VOPA_LOG_INFO(log, "last line before exit");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "first line\nlast line before exit");
}

}  // namespace
}  // namespace vopa
