/*
 * Plays several starts of the client within one process, each as its own SingleInstance on a
 * runtime folder made for the test. Lock and socket are real files there, so the tests can inspect
 * them or plant the remains of a dead process before calling Check. Wake-ups are only counted
 * while ProcessEventsUntil runs the Qt event loop that the suite's shared application provides.
 */
#include "platform/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/user_temp_folder.h"

namespace vopa::platform {
namespace {

using testing::ScopedEnvironment;
using testing::ScopedTempDir;

constexpr char kName[] = "com_quorix_vopa_client";

// Checks the condition before the time limit, so one that already holds succeeds without
// processing events.
bool ProcessEventsUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10'000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The id of a process that has ended.
pid_t EndedProcessId() {
    // The child leaves through _exit, which skips the exit handlers and stream buffers copied from
    // the test process. Waiting for it reaps it, so that its id no longer names a process.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Leaves a socket file with nobody listening on it, as a killed process does.
void LeaveSocketFile(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds, so the zeroed address keeps its
    // terminator.
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Closing a bound Unix socket does not remove its file, which is what leaves the path
    // occupied.
    close(fd);
}

class SingleInstanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps referring to argc and argv, so they are static to outlive this
        // function.
        static int argc = 1;
        static char name[] = "single_instance_test";
        static char* argv[] = {name, nullptr};
        application_ = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete application_;
        application_ = nullptr;
    }

    // Declared before the variable below, whose value is this folder's path.
    ScopedTempDir runtime_;
    ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path()};

private:
    static QCoreApplication* application_;
};

QCoreApplication* SingleInstanceTest::application_ = nullptr;

TEST_F(SingleInstanceTest, TheFirstHoldsTheLockAndLaterOnesFindItRunning) {
    SingleInstance first(kName);
    ASSERT_EQ(first.Check(), SingleInstance::Outcome::kFirst);
    EXPECT_TRUE(first.IsListening());
    EXPECT_EQ(first.Check(), SingleInstance::Outcome::kFirst);

    SingleInstance second(kName);
    // The lock is refused to a second object even in the same process, so no second process is
    // needed here.
    EXPECT_EQ(second.Check(), SingleInstance::Outcome::kOtherRunning);
    EXPECT_FALSE(second.IsListening());
    EXPECT_TRUE(std::ifstream(runtime_.Child(std::string(kName) + ".lock")).good());
}

TEST_F(SingleInstanceTest, TheSocketIsTheUsersOnly) {
    SingleInstance first(kName);
    ASSERT_EQ(first.Check(), SingleInstance::Outcome::kFirst);
    struct stat status {};
    ASSERT_EQ(stat(runtime_.Child(kName).c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // The mask keeps the bits of group and others: mode 0700 gives 0, while 0755 would give 055.
    EXPECT_EQ(status.st_mode & 077, 0u) << std::oct << status.st_mode;
}

TEST_F(SingleInstanceTest, ALaterStartWakesTheFirstEachTime) {
    SingleInstance first(kName);
    int wakes = 0;
    first.SetWakeHandler([&] { ++wakes; });
    ASSERT_EQ(first.Check(), SingleInstance::Outcome::kFirst);

    SingleInstance second(kName);
    ASSERT_EQ(second.Check(), SingleInstance::Outcome::kOtherRunning);
    // Connecting needs only the listening socket, so this can succeed before the first one's
    // handler has run.
    EXPECT_TRUE(second.WakeRunningInstance());
    // Waiting for the first count before waking again shows that each wake runs the handler once.
    ASSERT_TRUE(ProcessEventsUntil([&] { return wakes == 1; }));
    EXPECT_TRUE(second.WakeRunningInstance());
    EXPECT_TRUE(ProcessEventsUntil([&] { return wakes == 2; }));
}

TEST_F(SingleInstanceTest, WakingWithNobodyRunningAnswersFalse) {
    SingleInstance alone(kName);
    EXPECT_FALSE(alone.WakeRunningInstance());
}

TEST_F(SingleInstanceTest, TheLockAndSocketOfADeadHolderAreTakenOver) {
    // The first line of a QLockFile's file is the holder's process id; the id of an ended process
    // makes the lock stale, however new the file is.
    std::ofstream(runtime_.Child(std::string(kName) + ".lock"))
        << EndedProcessId() << "\nsingle_instance_test\n\n";
    LeaveSocketFile(runtime_.Child(kName));

    SingleInstance next(kName);
    int wakes = 0;
    next.SetWakeHandler([&] { ++wakes; });
    ASSERT_EQ(next.Check(), SingleInstance::Outcome::kFirst);
    // Listening at a path whose socket file still exists would fail, so this shows that Check
    // removed the planted one.
    EXPECT_TRUE(next.IsListening());
    SingleInstance later(kName);
    EXPECT_TRUE(later.WakeRunningInstance());
    EXPECT_TRUE(ProcessEventsUntil([&] { return wakes == 1; }));
}

TEST_F(SingleInstanceTest, ALockThatCannotBeMadeIsReported) {
    // The folder does not exist, so the lock file cannot be created in it.
    ScopedEnvironment missing("XDG_RUNTIME_DIR", runtime_.Child("missing"));
    SingleInstance instance(kName);
    EXPECT_EQ(instance.Check(), SingleInstance::Outcome::kLockFailed);
    EXPECT_FALSE(instance.LockError().empty());
}

TEST(UserRuntimeFolderTest, IsTheRuntimeFolderElseOurTemporaryOne) {
    {
        ScopedEnvironment set("XDG_RUNTIME_DIR", std::string("/run/user/1234"));
        EXPECT_EQ(UserRuntimeFolder(), "/run/user/1234/");
        EXPECT_EQ(UserSocketPath("listener"), "/run/user/1234/listener");
    }
    // A missing value and a relative path must both end in the temporary folder.
    for (const auto& value : {std::optional<std::string>(), std::optional<std::string>("relative/run")}) {
        ScopedEnvironment unset("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(UserRuntimeFolder(), UserTemporaryFolder());
    }
}

}  // namespace
}  // namespace vopa::platform
