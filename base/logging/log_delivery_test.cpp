/*
 * Checks what reaches the sinks when many threads log at once and when one message repeats. The
 * first test uses a private logger and the second the process-wide one, whose filter holds back
 * duplicates.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/logging/log.h"
#include "base/logging/log_dispatcher.h"
#include "base/testing/capture_sink.h"
#include "base/testing/instance_capture.h"

namespace vopa {
namespace {

using ::testing::ElementsAre;

TEST(LogDeliveryTest, EntriesOfEachThreadArriveInTheirOrder) {
    constexpr int kThreads = 8;
    constexpr int kEntries = 500;
    auto logger = Logger::Create();
    auto sink = std::make_shared<testing::CaptureSink>();
    logger->SetSinks({sink});

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            auto log = logger->GetComponent("worker", {{"t", std::to_string(t)}});
            for (int i = 0; i < kEntries; ++i) VOPA_LOG_INFO(log, "{}", i);
        });
    }
    // Once the threads are joined every entry has been posted, so the flush that follows covers
    // them all.
    for (auto& thread : threads) thread.join();
    LogDispatcher::Flush();

    const auto entries = sink->entries();
    ASSERT_EQ(entries.size(), static_cast<size_t>(kThreads * kEntries));
    std::map<std::string, int> next;
    for (const auto& entry : entries) {
        // The tag value names the producing thread. Entries of different threads may interleave
        // freely, so each has its own counter, which the map starts at 0; a lost, doubled or
        // swapped entry breaks the match.
        const std::string& thread = entry.tags.at(0).second;
        ASSERT_EQ(entry.text, std::to_string(next[thread])) << "thread " << thread;
        ++next[thread];
    }
    EXPECT_EQ(next.size(), static_cast<size_t>(kThreads));
}

TEST(LogDeliveryTest, TheProcessLoggerFiltersDuplicates) {
    const testing::InstanceCapture capture;
    auto log = Logger::Instance()->GetComponent("delivery_test");
    // Seven equal warnings come out as five copies, one notice and a count of 1, so 5 + 1 + 1
    // accounts for them all. The count appears ahead of the next different message.
    for (int i = 0; i < 7; ++i) VOPA_LOG_WARN(log, "Disk full: {}", "/var/tmp");
    VOPA_LOG_INFO(log, "Recovered");

    std::vector<std::string> texts;
    for (const auto& entry : capture.entries()) texts.push_back(entry.text);
    const std::string repeated = "Disk full: /var/tmp";
    EXPECT_THAT(texts, ElementsAre(repeated, repeated, repeated, repeated, repeated,
                                   "Suppressing duplicate log messages...", "Suppressed 1 messages: " + repeated,
                                   "Recovered"));
}

}  // namespace
}  // namespace vopa
