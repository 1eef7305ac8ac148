// Two starts of the client program on one private X server under openbox:
// the later start wakes the first, hands over its argument and ends.

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/line_process.h"
#include "platform/testing/private_x_server.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using vopa::platform::testing::LineProcess;
using vopa::platform::testing::PrivateXServer;
using vopa::platform::testing::ReadWholeFile;
using vopa::platform::testing::RunProgram;
using vopa::platform::testing::ScopedEnvironment;
using vopa::platform::testing::ScopedTempDir;
using vopa::platform::testing::WaitFor;

constexpr char kInstance[] = "com_quorix_vopa_client";
constexpr char kOpenListener[] = "com_quorix_vopa_client_open_listener";

// One run of the client program, killed if it is still running at the end.
class Client {
public:
    explicit Client(std::vector<std::string> arguments = {}) {
        std::vector<std::string> args = {VOPA_CLIENT};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~Client() {
        if (pid_ > 0 && !exitCode_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }
    // Its exit code once it ends within `limit`; none while it runs on.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        if (pid_ <= 0) return -1;
        if (exitCode_) return exitCode_;
        int status = 0;
        if (WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return exitCode_;
    }
    void KillHard() {
        if (pid_ <= 0) return;  // kill(-1) would reach every process of the user
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        exitCode_ = -1;
    }
    // Its visible main window, waited for when `wait`; empty for none.
    std::string Window(bool wait) const {
        std::string window;
        // A search fails when a window it looks at goes away meanwhile.
        WaitFor([&] { return !(window = FindWindow()).empty(); }, wait ? 20s : 0ms);
        return window;
    }

private:
    std::string FindWindow() const {
        const auto result = RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_), "--name",
                                        "^Vopa Desktop$"});
        if (!result || result->output.empty()) return {};
        return result->output.substr(0, result->output.find('\n'));
    }

    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

// Runs a later start to its end, which must come within `limit`; its exit
// code (-1 when it did not end) and run time.
std::pair<int, std::chrono::milliseconds> RunLaterStart(const std::vector<std::string>& arguments,
                                                        std::chrono::milliseconds limit = 10s) {
    const auto start = std::chrono::steady_clock::now();
    Client later(arguments);
    const int code = later.Wait(limit).value_or(-1);
    return {code, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
}

std::string ActiveWindow() {
    const auto result = RunProgram({"xdotool", "getactivewindow"});
    if (!result || result->exitCode != 0) return {};
    return result->output.substr(0, result->output.find('\n'));
}

class ClientSingleInstanceTest : public ::testing::Test {
protected:
    ClientSingleInstanceTest() {
        std::filesystem::create_directory(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    }
    ~ClientSingleInstanceTest() override {
        first_.reset();
        // openbox does not end with its input.
        windowManager_.Terminate();
    }

    std::string Log() const {
        std::string text;
        if (!std::filesystem::exists(logs_)) return text;
        for (const auto& entry : std::filesystem::directory_iterator(logs_)) {
            if (entry.is_regular_file()) text += ReadWholeFile(entry.path());
        }
        return text;
    }
    bool LogSays(const std::string& text) const {
        return WaitFor([&] { return Log().find(text) != std::string::npos; }, 10s);
    }
    // Starts the first instance and waits for its window.
    std::string StartFirst() {
        first_.emplace();
        const std::string window = first_->Window(true);
        EXPECT_FALSE(window.empty()) << "the first start shows no window";
        return window;
    }
    void Hide(const std::string& window) {
        RunProgram({"xdotool", "windowminimize", "--sync", window});
        EXPECT_TRUE(first_->Window(false).empty());
    }
    // The first instance's visible windows whose title matches `pattern`.
    std::size_t VisibleWindowsNamed(const std::string& pattern) const {
        const auto result = RunProgram(
            {"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(first_->pid()), "--name", pattern});
        if (!result) return 0;
        return static_cast<std::size_t>(std::count(result->output.begin(), result->output.end(), '\n'));
    }
    std::size_t ComputerFiles() const {
        const std::string folder = temp_.Child("data") + "/Vopa Desktop/Client/Servers";
        if (!std::filesystem::exists(folder)) return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }

    ScopedTempDir temp_;
    const std::string runtime_ = temp_.Child("runtime");
    const std::string logs_ = temp_.Child("appdata") + "/Vopa Desktop/Client/Logs";
    // Leaks are checked in the libraries' own tests (see the upload tests).
    ScopedEnvironment leakCheck_{"ASAN_OPTIONS", std::string("detect_leaks=0:abort_on_error=1")};
    ScopedEnvironment appData_{"LOCALAPPDATA", temp_.Child("appdata")};
    ScopedEnvironment config_{"XDG_CONFIG_HOME", temp_.Child("config")};
    ScopedEnvironment data_{"XDG_DATA_HOME", temp_.Child("data")};
    ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_};
    // The Connect and crash services at a closed port of this machine.
    ScopedEnvironment service_{"VOPA_SERVICE_ADDR", std::string("127.0.0.1:1")};
    ScopedEnvironment crashService_{"VOPA_CRASH_ADDR", std::string("http://127.0.0.1:1")};
    PrivateXServer x_;
    ScopedEnvironment display_{"DISPLAY", x_.display()};
    LineProcess windowManager_{{"/usr/bin/openbox", "--sm-disable"}};
    std::optional<Client> first_;
};

TEST_F(ClientSingleInstanceTest, ASecondStartWakesTheMinimisedFirstAndEnds) {
    ASSERT_TRUE(x_.ok());
    const std::string window = StartFirst();
    ASSERT_FALSE(window.empty());
    Hide(window);

    const auto [code, runTime] = RunLaterStart({}, 5s);
    EXPECT_EQ(code, 0);
    EXPECT_LT(runTime, 5s);
    EXPECT_EQ(first_->Window(true), window);
    EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == window; }, 5s)) << ActiveWindow();
    EXPECT_FALSE(first_->Wait(0ms)) << "the first instance ended";
}

TEST_F(ClientSingleInstanceTest, TheFirstStartRegistersLinksAndListensUserOnly) {
    ASSERT_TRUE(x_.ok());
    ASSERT_FALSE(StartFirst().empty());
    for (const std::string name : {kInstance, kOpenListener}) {
        struct stat status {};
        ASSERT_EQ(stat((runtime_ + "/" + name).c_str(), &status), 0) << name;
        EXPECT_TRUE(S_ISSOCK(status.st_mode)) << name;
        EXPECT_EQ(status.st_mode & 077, 0u) << name << " " << std::oct << status.st_mode;
    }
    const auto handler = RunProgram({"xdg-mime", "query", "default", "x-scheme-handler/vopa"});
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->output, "vopa-desktop-client-vopa.desktop\n");
}

TEST_F(ClientSingleInstanceTest, ALinkIsHandedToTheFirstWithItsSecretsMaskedInTheLog) {
    ASSERT_TRUE(x_.ok());
    ASSERT_FALSE(StartFirst().empty());
    const auto [code, runTime] = RunLaterStart({"vopa://ann:s3cret@127.0.0.1:1/?protocol=vnc&authcode=424242"});
    EXPECT_EQ(code, 0);
    EXPECT_GE(runTime, 3s);
    EXPECT_TRUE(LogSays("Incomming open request: vopa://ann:XXXX@127.0.0.1:1/?protocol=vnc&authcode=XXXX"));
    // Opening a VNC computer only shows the notice.
    EXPECT_TRUE(WaitFor([&] { return VisibleWindowsNamed("^VNC is not supported$") == 1; }, 10s));
    EXPECT_EQ(Log().find("s3cret"), std::string::npos);
    EXPECT_EQ(Log().find("424242"), std::string::npos);
    EXPECT_EQ(ComputerFiles(), 0u);
}

TEST_F(ClientSingleInstanceTest, AComputerFileOfAnotherTypeOrNoneIsNotOpened) {
    ASSERT_TRUE(x_.ok());
    ASSERT_FALSE(StartFirst().empty());
    const std::string gateway = temp_.WriteFile("gateway.vopa", R"({"TypeCode": 3, "TcpHostName": "127.0.0.1"})");
    const std::string missing = temp_.Child("missing.vopa");
    EXPECT_EQ(RunLaterStart({gateway}).first, 0);
    EXPECT_TRUE(LogSays("Bad contact type - not launching: 3"));
    EXPECT_EQ(RunLaterStart({missing}).first, 0);
    EXPECT_TRUE(LogSays("Could not open file: " + missing));
    // Nothing was opened: no notice, sign-in or session window besides the main window.
    EXPECT_EQ(VisibleWindowsNamed("."), 1u);
}

TEST_F(ClientSingleInstanceTest, AStartAfterTheFirstWasKilledBecomesTheFirst) {
    ASSERT_TRUE(x_.ok());
    ASSERT_FALSE(StartFirst().empty());
    first_->KillHard();
    ASSERT_TRUE(std::filesystem::exists(runtime_ + "/" + kInstance + ".lock"));

    const std::string window = StartFirst();
    ASSERT_FALSE(window.empty());
    Hide(window);
    EXPECT_EQ(RunLaterStart({}, 5s).first, 0);
    EXPECT_EQ(first_->Window(true), window);
}

TEST_F(ClientSingleInstanceTest, TheUploadCopyNeitherWakesNorLocks) {
    ASSERT_TRUE(x_.ok());
    const std::string window = StartFirst();
    ASSERT_FALSE(window.empty());
    Hide(window);
    const std::string lock = runtime_ + "/" + kInstance + ".lock";
    const std::string held = ReadWholeFile(lock);
    ASSERT_EQ(held.substr(0, held.find('\n')), std::to_string(first_->pid()));

    EXPECT_EQ(RunLaterStart({"--crashreport"}).first, 0);
    EXPECT_TRUE(first_->Window(false).empty()) << "the upload copy woke the first instance";
    EXPECT_EQ(ReadWholeFile(lock), held);
}

}  // namespace
