/*
 * Runs the pump on a real thread and checks the order, time and thread of delivery, and what
 * becomes of messages at quit. Several tests first hold the pump thread in a closure that waits on
 * a promise, post everything, then release it, so that the posts queue up before one is delivered.
 * A recording handler copies what arrives under its own mutex, and messages count their
 * destruction, delivered or not. Those counts are compared after Quit has joined the pump thread,
 * as a message outlives its own OnMessage call.
 */
#include "base/pump/message_pump_libevent.h"

#include <event2/event.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"

namespace {

using namespace std::chrono_literals;
using vopa::TimeVal;

// A limit, not an expected duration: a wait ends as soon as its condition holds, so a large value
// slows down only a failing test.
constexpr auto kGuard = 30s;

// A stuck pump must fail the test, not hang the suite.
template <typename T>
T GetWithin(std::future<T>& future, const char* what) {
    if (future.wait_for(kGuard) != std::future_status::ready) {
        std::fprintf(stderr, "Timed out waiting for %s\n", what);
        // _Exit runs no destructors. Returning or throwing would unwind into the pump's
        // destructor, which joins the stuck thread, or into a std::async future, whose destructor
        // waits for its task.
        std::_Exit(EXIT_FAILURE);
    }
    return future.get();
}

std::shared_ptr<vopa::LogComponent> TestLog() { return vopa::Logger::Create()->GetComponent("test"); }

// The counter is bumped on whichever thread destroys the message, hence atomic, and must outlive a
// pump that still holds messages.
class NamedMesg : public Mesg {
public:
    NamedMesg(std::string name, std::atomic<int>& destroyed) : name(std::move(name)), destroyed_(destroyed) {}
    ~NamedMesg() override { ++destroyed_; }
    const std::string name;

private:
    std::atomic<int>& destroyed_;
};

// Records what it receives and lets the test wait for it.
class RecordingHandler : public MessageHandler {
public:
    struct Delivery {
        std::string name;
        TimeVal at;
        bool onPumpThread;
    };

    explicit RecordingHandler(const MessagePump& pump) : pump_(pump) {}

    void OnMessage(Mesg* message) override {
        // Read before the lock is taken: waiting for the lock would make the delivery look later
        // than it was and could hide an early one.
        const TimeVal at = TimeVal::Now();
        std::lock_guard lock(mutex_);
        // The cast is unchecked, so only a NamedMesg may be given to this handler. The name is
        // copied because the message does not outlive its delivery for long.
        deliveries_.push_back({static_cast<NamedMesg*>(message)->name, at, pump_.IsPumpThread()});
        changed_.notify_all();
    }

    bool WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The count is tested before the first wait, so deliveries made before the call are not
        // missed; false means that the guard ran out.
        return changed_.wait_for(lock, kGuard, [&] { return deliveries_.size() >= count; });
    }
    // Returns a copy, which the test can walk while the pump thread appends more.
    std::vector<Delivery> deliveries() const {
        std::lock_guard lock(mutex_);
        return deliveries_;
    }

private:
    const MessagePump& pump_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivery> deliveries_;
};

class MessagePumpLibeventTest : public ::testing::Test {
protected:
    void Post(const std::string& name, uint32_t delayMs, const TimeVal* timeBase = nullptr) {
        pump.PostDelayed(&handler, std::make_unique<NamedMesg>(name, destroyed), delayMs, timeBase);
    }
    // A closure that gives the handler a message of that name, as a post would.
    void RunAsyncNamed(const std::string& name, const TimeVal& delay = {}) {
        // The message lives in the capture, so it counts as destroyed when the last copy of the
        // closure goes, run or not. The shared_ptr keeps the lambda copyable.
        pump.RunAsync([this, message = std::make_shared<NamedMesg>(name, destroyed)] { handler.OnMessage(message.get()); },
                      delay);
    }

    // Declared before the pump and so destroyed after it: messages discarded by the pump's
    // destructor still have a counter to bump.
    std::atomic<int> destroyed{0};
    MessagePumpLibevent pump{TestLog()};
    RecordingHandler handler{pump};
};

struct PlannedPost {
    const char* name;
    uint32_t delayMs;
};
// Names are single letters, distinct within a case: the test joins them into the order string and
// looks up each post by its name.
struct OrderCase {
    const char* label;
    bool postBeforeStart;
    std::vector<PlannedPost> posts;
    std::string expectedOrder;
};
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.label; }

// TestWithParam would bring in a second ::testing::Test base beside the fixture's;
// WithParamInterface adds the parameter alone.
class MessagePumpOrderTest : public MessagePumpLibeventTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(MessagePumpOrderTest, DeliversByDueTimeThenPostingOrderAndNeverEarly) {
    const auto& param = GetParam();
    std::promise<void> posted;
    if (!param.postBeforeStart) {
        pump.Start();
        // Busy until everything is posted, the pump then goes by due time
        // alone, however long the posting took.
        pump.RunAsync([allPosted = posted.get_future().share()] { allPosted.wait_for(kGuard); });
    }
    // One time base for all posts makes equal delays exact ties, which posting order must settle.
    // Even a zero delay then gets an explicit due time, the base itself, rather than the time it
    // is queued.
    const TimeVal base = TimeVal::Now();
    for (const auto& post : param.posts) Post(post.name, post.delayMs, &base);
    posted.set_value();
    if (param.postBeforeStart) pump.Start();

    ASSERT_TRUE(handler.WaitFor(param.posts.size()));
    std::string order;
    for (const auto& delivery : handler.deliveries()) {
        order += delivery.name;
        const auto post = std::find_if(param.posts.begin(), param.posts.end(),
                                       [&](const PlannedPost& p) { return delivery.name == p.name; });
        const TimeVal due = base + TimeVal::FromMilliseconds(post->delayMs);
        EXPECT_GE(delivery.at, due) << delivery.name << " was delivered early";
        EXPECT_TRUE(delivery.onPumpThread) << delivery.name;
    }
    EXPECT_EQ(order, param.expectedOrder);
    // WaitFor can return while the last message is still inside its delivery; the join makes sure
    // that its destructor has run before the count is read.
    pump.Quit();
    EXPECT_EQ(destroyed, static_cast<int>(param.posts.size()));
}

// In "Mixed", b and e are due at the base, f 5 ms later, c and d at 20 ms in posting order, and a
// at 50 ms: "befcda".
INSTANTIATE_TEST_SUITE_P(
    Timing, MessagePumpOrderTest,
    ::testing::Values(OrderCase{"SameDueInPostingOrder", false, {{"a", 20}, {"b", 20}, {"c", 20}, {"d", 20}}, "abcd"},
                      OrderCase{"ShorterLaterDelayFirst", false, {{"a", 60}, {"b", 10}}, "ba"},
                      OrderCase{"ZeroDelaysBeforeDelayed", false, {{"a", 30}, {"b", 0}, {"c", 0}}, "bca"},
                      OrderCase{"PostedBeforeStart", true, {{"a", 0}, {"b", 15}, {"c", 0}}, "acb"},
                      OrderCase{"Mixed", false, {{"a", 50}, {"b", 0}, {"c", 20}, {"d", 20}, {"e", 0}, {"f", 5}},
                                "befcda"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MessagePumpLibeventTest, PostsDueAtOnceKeepTheirOrderAroundDelayedOnes) {
    std::promise<void> posted;
    pump.Start();
    // Busy until everything is posted, so that the posts queue up.
    pump.RunAsync([allPosted = posted.get_future().share()] { allPosted.wait_for(kGuard); });
    const TimeVal before = TimeVal::Now();
    for (const char* name : {"a", "b", "c"}) Post(name, 0);
    // With this one waiting for later, d and e no longer share the due time of the burst before
    // them: each reads the clock and goes ahead of it by due time.
    Post("later", 20);
    for (const char* name : {"d", "e"}) Post(name, 0);
    posted.set_value();

    ASSERT_TRUE(handler.WaitFor(6));
    std::string order;
    for (const auto& delivery : handler.deliveries()) order += delivery.name + " ";
    EXPECT_EQ(order, "a b c d e later ");
    EXPECT_GE(handler.deliveries().back().at, before + TimeVal::FromMilliseconds(20));
}

TEST(MessagePumpManualClockTest, DelaysPassOnlyWithTheClockAndRunAtTheNextPost) {
    vopa::testing::ManualClock clock;
    MessagePumpLibevent pump(TestLog(), clock.AsClock());
    pump.Start();
    std::vector<std::string> ran;
    // Posted in the reverse of their due order, so the heap has to sort them.
    pump.RunAsync([&] { ran.push_back("in 50 ms"); }, TimeVal::FromMilliseconds(50));
    pump.RunAsync([&] { ran.push_back("in 20 ms"); }, TimeVal::FromMilliseconds(20));
    // The post inside TryRunSync makes the pump look at the clock again, and its return means that
    // the pass has got as far as this closure. That wait also lets both threads use `ran` without
    // a lock.
    const auto step = [&](uint64_t ms, const char* name) {
        clock.AdvanceMilliseconds(ms);
        ASSERT_TRUE(pump.TryRunSync([&] { ran.push_back(name); }));
    };
    step(0, "now");
    step(19, "19 ms");
    // The clock now stands at 0 + 19 + 1 = 20 ms, so the delayed closure and this step's own are
    // due at the same time; the delayed one was posted first and runs first.
    step(1, "20 ms");
    step(29, "49 ms");
    step(1, "50 ms");
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "19 ms", "in 20 ms", "20 ms", "49 ms", "in 50 ms", "50 ms"}));
    pump.Quit();
}

TEST_F(MessagePumpLibeventTest, ClosuresAndMessagesTakeTheirTurnsInOneQueue) {
    std::promise<void> posted;
    pump.Start();
    pump.RunAsync([allPosted = posted.get_future().share()] { allPosted.wait_for(kGuard); });
    Post("a", 0);
    RunAsyncNamed("t");
    Post("later", 30);
    // Due at 15 ms, it must overtake "later" at 30 ms, although it is posted after it.
    RunAsyncNamed("u", TimeVal::FromMilliseconds(15));
    Post("b", 0);
    RunAsyncNamed("v");
    posted.set_value();

    ASSERT_TRUE(handler.WaitFor(6));
    std::string order;
    for (const auto& delivery : handler.deliveries()) order += delivery.name + " ";
    EXPECT_EQ(order, "a t b v u later ");
    pump.Quit();
    EXPECT_EQ(destroyed, 6);
}

TEST_F(MessagePumpLibeventTest, RunAsyncCountsWholeMillisecondsOnThePumpThread) {
    pump.Start();
    std::promise<std::pair<TimeVal, bool>> ran;
    auto result = ran.get_future();
    const TimeVal posted = TimeVal::Now();
    pump.RunAsync([&] { ran.set_value({TimeVal::Now(), pump.IsCurrentThread()}); }, TimeVal::FromMicroseconds(30'900));
    const auto [at, onPump] = GetWithin(result, "a delayed task");
    // The delay reaches the queue in whole milliseconds, so 30 of the 30.9 are all that can be
    // asked for. There is no upper bound, as a busy machine may run the task late.
    EXPECT_GE(at, posted + TimeVal::FromMilliseconds(30));
    EXPECT_TRUE(onPump);
}

TEST_F(MessagePumpLibeventTest, QueuedMessagesAreDestroyedUndeliveredAtQuitAndLaterPostsAtOnce) {
    pump.Start();
    Post("late", 60'000);
    RunAsyncNamed("late closure", TimeVal::FromMilliseconds(60'000));
    ASSERT_TRUE(pump.TryRunSync([] {}));  // the loop is serving
    pump.Quit();
    // One message and one closure, both dropped by DiscardQueued on the pump thread before Quit's
    // join returns.
    EXPECT_EQ(destroyed, 2);
    // The loop has ended, so Enqueue destroys the delivery before the post returns and the count
    // can be read without waiting.
    Post("after", 0);
    RunAsyncNamed("closure after");
    EXPECT_EQ(destroyed, 4);
    EXPECT_TRUE(handler.deliveries().empty());
}

TEST_F(MessagePumpLibeventTest, QuitBeforeStartDoesNothingAndQuitTwiceIsHarmless) {
    EXPECT_FALSE(pump.IsRunning());
    // Returns early because there is no thread to join, and leaves quitting_ unset.
    pump.Quit();
    pump.Start();
    EXPECT_TRUE(pump.IsRunning());
    Post("a", 0);
    ASSERT_TRUE(handler.WaitFor(1));
    pump.Quit();
    EXPECT_FALSE(pump.IsRunning());
    // The first Quit moved the thread out to join it, so this one finds nothing joinable.
    pump.Quit();
    EXPECT_FALSE(pump.IsRunning());
}

TEST_F(MessagePumpLibeventTest, IsCurrentThreadOnlyOnThePumpThreadOnceStarted) {
    EXPECT_FALSE(pump.IsCurrentThread());
    std::thread([&] { EXPECT_FALSE(pump.IsCurrentThread()); }).join();
    pump.Start();
    EXPECT_FALSE(pump.IsCurrentThread());
    bool onPump = false;
    ASSERT_TRUE(pump.TryRunSync([&] { onPump = pump.IsCurrentThread(); }));
    EXPECT_TRUE(onPump);
    pump.Quit();
    EXPECT_FALSE(pump.IsCurrentThread());
}

TEST_F(MessagePumpLibeventTest, RunSyncWaitsForThePumpThreadAndRunsInlineThere) {
    pump.Start();
    std::string order;
    std::string orderWhenOuterEnded;
    std::thread::id ranOn;
    ASSERT_TRUE(pump.TryRunSync([&] {
        ranOn = std::this_thread::get_id();
        pump.RunAsync([&] { order += 'q'; });
        EXPECT_TRUE(pump.TryRunSync([&] { order += 'i'; }));  // inline, ahead of the queued task
        order += 'o';
        // Copied while still on the pump thread: once the outer call returns, the queued task may
        // append its 'q' at any moment.
        orderWhenOuterEnded = order;
    }));
    EXPECT_EQ(orderWhenOuterEnded, "io");
    EXPECT_NE(ranOn, std::this_thread::get_id());
    // Queued behind the 'q' task, so its return means that task has run and `order` can be read
    // here.
    ASSERT_TRUE(pump.TryRunSync([] {}));
    EXPECT_EQ(order, "ioq");
}

TEST_F(MessagePumpLibeventTest, RunSyncOnAPumpThatIsNotRunningReturnsNotRun) {
    bool ran = false;
    // The call has to refuse at once: a task left waiting for Start would block this thread, the
    // one that calls Start.
    EXPECT_FALSE(pump.TryRunSync([&] { ran = true; }));
    pump.Start();
    pump.Quit();
    EXPECT_FALSE(pump.TryRunSync([&] { ran = true; }));
    pump.RunSync([&] { ran = true; });
    EXPECT_FALSE(ran);
}

// Counts posts so a test knows a caller's message is queued.
class PostCountingPump : public MessagePumpLibevent {
public:
    using MessagePumpLibevent::MessagePumpLibevent;

    void PostDelayed(MessageHandler* handler, std::unique_ptr<Mesg> message, uint32_t delayMs,
                     const TimeVal* timeBase) override {
        // Counted only after the base has queued the message, so a count seen by WaitForPosts
        // means it is in the pump. RunAsync goes straight to Enqueue and is not counted.
        MessagePumpLibevent::PostDelayed(handler, std::move(message), delayMs, timeBase);
        std::lock_guard lock(mutex_);
        ++posts_;
        posted_.notify_all();
    }
    bool WaitForPosts(int count) {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, kGuard, [&] { return posts_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    int posts_ = 0;
};

TEST(MessagePumpQuitTest, RunSyncWhoseMessageIsDiscardedAtQuitReturnsNotRun) {
    PostCountingPump pump(TestLog());
    pump.Start();
    // Holds the pump thread until the caller's message is queued behind it,
    // then quits from there, so the loop ends with that message undelivered.
    pump.RunAsync([&] {
        ASSERT_TRUE(pump.WaitForPosts(1));  // the caller's message
        pump.Quit();
    });
    std::atomic<bool> taskRan = false;
    auto caller = std::async(std::launch::async, [&] { return pump.TryRunSync([&] { taskRan = true; }); });
    // Destroying the message unrun is what has to release its caller. Depending on timing it is
    // still in the queue, or was taken in the same pass as the closure that quits.
    EXPECT_FALSE(GetWithin(caller, "the discarded RunSync caller"));
    EXPECT_FALSE(taskRan);
    // Joins while the counting members still exist; the base destructor would do so only after
    // they are gone.
    pump.Quit();
}

TEST(MessagePumpQuitTest, EveryRunSyncCallerReturnsWhenQuitRacesWithIt) {
    MessagePumpLibevent pump(TestLog());
    pump.Start();
    std::atomic<int> tasksRun = 0;
    std::vector<std::future<int>> callers;
    for (int i = 0; i < 6; ++i) {
        callers.push_back(std::async(std::launch::async, [&] {
            int ranHere = 0;
            while (pump.TryRunSync([&] { ++tasksRun; })) ++ranHere;
            return ranHere;
        }));
    }
    // Shows that the loop is serving before Quit, so the callers race with a live pump and not
    // with its start.
    ASSERT_TRUE(pump.TryRunSync([] {}));
    std::this_thread::yield();
    pump.Quit();
    int reportedRun = 0;
    for (auto& caller : callers) reportedRun += GetWithin(caller, "a RunSync caller racing with Quit");
    // Equal sums mean that no caller was told "not run" for a task that ran, nor the reverse.
    EXPECT_EQ(reportedRun, tasksRun);
}

TEST(MessagePumpQuitTest, QuitOnThePumpThreadLogsAndLeavesTheJoinToTheOwner) {
    auto logger = vopa::Logger::Create();
    auto sink = std::make_shared<vopa::testing::CaptureSink>();
    logger->SetSinks({sink});
    MessagePumpLibevent pump(logger->GetComponent("rdsess", {{"sessid", "7"}}));
    pump.Start();
    std::promise<void> quitAsked;
    auto asked = quitAsked.get_future();
    pump.RunAsync([&] {
        pump.Quit();
        quitAsked.set_value();
    });
    GetWithin(asked, "the quit on the pump thread");
    // running_ is cleared only after a join, which the pump thread cannot do for itself.
    EXPECT_TRUE(pump.IsRunning());  // not joined yet
    // Although IsRunning is still true, a post made now is refused or discarded, and the caller
    // must return either way.
    EXPECT_FALSE(pump.TryRunSync([] {}));
    pump.Quit();
    EXPECT_FALSE(pump.IsRunning());

    std::vector<std::string> texts;
    for (const auto& entry : sink->entries()) {
        // The pump logs on a child component, which is expected to carry its parent's tags.
        EXPECT_EQ(entry.component, "rdsess.pump_le");
        EXPECT_EQ(entry.tags, (vopa::LogTags{{"sessid", "7"}}));
        texts.push_back(entry.text);
        if (entry.text == "Pump Thread quit called from the wrong thread!") {
            EXPECT_EQ(entry.level, vopa::LogLevel::Error);
        }
    }
    // All three are logged on the pump thread, one after another, so their order is fixed.
    const std::vector<std::string> first = {"Pump thread started", "Signaling quit...",
                                            "Pump Thread quit called from the wrong thread!"};
    // The owner's Quit finds quitting_ already set and does not log "Signaling quit..." again,
    // which leaves three more lines.
    ASSERT_EQ(texts.size(), first.size() + 3);
    EXPECT_EQ(std::vector(texts.begin(), texts.begin() + first.size()), first);
    // The thread ends on its own, before or while the owner waits for it.
    const std::vector<std::string> rest(texts.begin() + first.size(), texts.end() - 1);
    // This form of is_permutation reads as many elements from the second range as `rest` has: 6 -
    // 3 - 1 = 2, assured by the size assertion above.
    EXPECT_TRUE(std::is_permutation(rest.begin(), rest.end(),
                                    std::vector<std::string>{"Pump thread quiting", "Waiting for pump thread to quit..."}
                                        .begin()));
    EXPECT_EQ(texts.back(), "Finished waiting for pump thread");
}

TEST(MessagePumpSocketTest, SocketReadEventFiresOnThePumpThread) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    MessagePumpLibevent pump(TestLog());
    pump.Start();

    struct Context {
        MessagePumpLibevent& pump;
        std::promise<std::pair<bool, char>> read;
    } context{pump, {}};
    auto read = context.read.get_future();
    const auto onReadable = [](evutil_socket_t fd, short events, void* arg) {
        auto& ctx = *static_cast<Context*>(arg);
        char byte = 0;
        const bool gotByte = (events & EV_READ) && ::read(fd, &byte, 1) == 1;
        ctx.read.set_value({gotByte && ctx.pump.IsPumpThread(), byte});
    };
    // Without EV_PERSIST the event fires once, which matters because a second set_value on the
    // promise would throw.
    event* readable = event_new(pump.GetEventBase(), fds[0], EV_READ, onReadable, &context);
    ASSERT_NE(readable, nullptr);
    // Relies on the pump's constructor making the base notifiable, which lets another thread
    // interrupt the loop's wait.
    ASSERT_EQ(event_add(readable, nullptr), 0);  // from this thread: the loop must notice
    ASSERT_EQ(::write(fds[1], "x", 1), 1);

    const auto [onPump, byte] = GetWithin(read, "the socket read event");
    EXPECT_TRUE(onPump);
    EXPECT_EQ(byte, 'x');
    // The join comes first so that no callback is running when the event is freed, and the event
    // is freed before the pump's destructor frees its base.
    pump.Quit();
    event_free(readable);
    close(fds[0]);
    close(fds[1]);
}

TEST(MessagePumpSocketTest, ASocketGetsItsTurnWhileTasksKeepPostingMore) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    MessagePumpLibevent pump(TestLog());
    std::atomic<bool> readable{false};
    std::atomic<int> tasksRun{0};
    // Each task posts the next until the socket's event has run: a pump
    // that delivered until its queue ran dry would never get there.
    std::function<void()> postNext = [&] {
        // What a task posts waits for the next pass, and the zero timeout between passes lets the
        // loop poll the socket.
        ++tasksRun;
        if (!readable) pump.RunAsync(postNext);
    };
    const auto onReadable = [](evutil_socket_t, short, void* flag) { *static_cast<std::atomic<bool>*>(flag) = true; };
    // The byte is never read, so the socket stays readable; a persistent event would fire on every
    // turn.
    event* readEvent = event_new(pump.GetEventBase(), fds[0], EV_READ, onReadable, &readable);
    ASSERT_NE(readEvent, nullptr);
    ASSERT_EQ(event_add(readEvent, nullptr), 0);
    // Posted before Start, so the task and the readable socket both await the loop from its first
    // turn.
    pump.RunAsync(postNext);
    pump.Start();

    const auto giveUp = std::chrono::steady_clock::now() + kGuard;
    while (!readable && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(readable);
    EXPECT_GE(tasksRun.load(), 1);
    // A task still queued refers to postNext and the atomics, which are destroyed before the pump,
    // so the thread is joined here.
    pump.Quit();
    event_free(readEvent);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
