#include "base/qt/thread_runner_qt.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/qt_runner_thread.h"

namespace vopa {
namespace {

constexpr int kGuardMs = 30'000;

// Notes, at every wake event the runner receives, how many tasks had run.
class WakeRecorder : public QObject {
public:
    explicit WakeRecorder(const std::vector<int>& ran) : ran_(ran) {}
    std::vector<std::size_t> tasksRunAtWake;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::None) tasksRunAtWake.push_back(ran_.size());
        return false;
    }

private:
    const std::vector<int>& ran_;
};

class ThreadRunnerQtTest : public ::testing::Test {
protected:
    // Runs the event loop until a task calls loop.quit(); false when the
    // guard ran out first.
    bool RunLoopUntilQuit() {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, [this] { loop.exit(1); });
        guard.start(kGuardMs);
        return loop.exec() == 0;
    }

    int argc = 1;
    char name[16] = "base_qt_tests";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    QEventLoop loop;
    ThreadRunnerQt& runner = ThreadRunnerQt::Current();
    std::vector<int> ran;
    WakeRecorder recorder{ran};
};

TEST_F(ThreadRunnerQtTest, ThreeWorkerPostsAllRunInTheFirstPass) {
    runner.installEventFilter(&recorder);
    std::thread worker([this] {
        for (int i = 1; i <= 3; ++i) runner.RunAsync([this, i] { ran.push_back(i); });
    });
    worker.join();
    QCoreApplication::sendPostedEvents(&runner);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(recorder.tasksRunAtWake, (std::vector<std::size_t>{0, 3, 3}));
}

TEST_F(ThreadRunnerQtTest, DelayedTaskWaitsForTheTimerAndIsNotEarly) {
    runner.installEventFilter(&recorder);
    TimeVal posted;
    std::optional<TimeVal> ranAt;
    std::thread worker([&] {
        posted = TimeVal::Now();
        runner.RunAsync(
            [&] {
                ranAt = TimeVal::Now();
                loop.quit();
            },
            TimeVal::FromMilliseconds(250));
    });
    worker.join();
    QCoreApplication::sendPostedEvents(&runner);
    EXPECT_FALSE(ranAt);  // the wake event only armed the timer

    ASSERT_TRUE(RunLoopUntilQuit());
    ASSERT_TRUE(ranAt);
    EXPECT_GE(*ranAt, posted + TimeVal::FromMilliseconds(250));
    EXPECT_EQ(recorder.tasksRunAtWake.size(), 1u);  // the timer woke it, not another event
}

TEST_F(ThreadRunnerQtTest, ZeroDelayTaskOvertakesAnEarlierDelayedOne) {
    std::string order;
    const TimeVal posted = TimeVal::Now();
    std::optional<TimeVal> delayedAt;
    // A second ahead, so that a stall between the two posts cannot make it due first.
    runner.RunAsync(
        [&] {
            order += 'd';
            delayedAt = TimeVal::Now();
            loop.quit();
        },
        TimeVal::FromMilliseconds(1000));
    runner.RunAsync([&] { order += 'z'; });
    ASSERT_TRUE(RunLoopUntilQuit());
    EXPECT_EQ(order, "zd");
    EXPECT_GE(*delayedAt, posted + TimeVal::FromMilliseconds(1000));
}

TEST_F(ThreadRunnerQtTest, RunSyncOnItsOwnThreadRunsDueTasksFirstThenInline) {
    // Shared: the delayed task stays queued on this thread's runner after the
    // test, and may run in a later one that keeps the loop going long enough.
    const auto order = std::make_shared<std::string>();
    runner.RunAsync([order] { *order += 'a'; });
    runner.RunAsync([order] { *order += 'x'; }, TimeVal::FromMilliseconds(60'000));
    runner.RunAsync([order] { *order += 'b'; });
    runner.RunSync([order] { *order += 's'; });
    EXPECT_EQ(*order, "abs");
}

TEST_F(ThreadRunnerQtTest, AWorkerAskingGetsARunnerOfItsOwn) {
    std::atomic<bool> mainIsCurrent = true;
    std::atomic<bool> ownIsDifferentAndCurrent = false;
    std::thread worker([&] {
        mainIsCurrent = runner.IsCurrentThread();
        auto& own = ThreadRunnerQt::Current();
        ownIsDifferentAndCurrent = &own != &runner && own.IsCurrentThread();
    });
    worker.join();
    EXPECT_FALSE(mainIsCurrent);
    EXPECT_TRUE(ownIsDifferentAndCurrent);
    EXPECT_TRUE(runner.IsCurrentThread());
}

TEST_F(ThreadRunnerQtTest, RunnerOfAnotherThreadRunsSyncTasksThereAndEndsWithItsThread) {
    testing::QtRunnerThread thread;
    ThreadRunnerQt& other = thread.StartRunner();
    std::atomic<bool> destroyed = false;
    QObject::connect(&other, &QObject::destroyed, [&] { destroyed = true; });

    std::thread::id ranOn;
    other.RunSync([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(other.IsCurrentThread());

    auto pending = std::make_shared<int>(0);
    std::weak_ptr<int> watch = pending;
    other.RunAsync([pending = std::move(pending)] { ++*pending; }, TimeVal::FromMilliseconds(60'000));
    thread.Stop();
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(watch.expired());  // dropped unrun with the runner
}

}  // namespace
}  // namespace vopa
