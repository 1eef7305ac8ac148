// The client program as a user meets it: vopa-client on an X server of the
// test's own under openbox, signed on to the fake Connect service beside the
// test host, driven by real pointer and key input and judged by its windows'
// pictures, its log and its exit.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "connect/testing/fake_connect_service.h"
#include "connect/testing/test_host_process.h"
#include "e2e/client_program.h"
#include "e2e/x_desktop.h"
#include "platform/testing/json_line_client.h"
#include "platform/testing/line_process.h"
#include "platform/testing/private_x_server.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"

extern char** environ;

namespace vopa::e2e {
namespace {

using namespace std::chrono_literals;
using platform::testing::LineProcess;
using platform::testing::PrivateXServer;
using platform::testing::ReadWholeFile;
using platform::testing::RunProgram;
using platform::testing::ScopedEnvironment;
using platform::testing::ScopedTempDir;
using platform::testing::WaitFor;

constexpr char kMainWindowName[] = "^Vopa Desktop$";
// Where the status button is in the main window.
constexpr int kStatusButtonX = 40, kStatusButtonY = 38;
// A row across the middle of the first tile of the main window.
constexpr int kTileMiddleY = 110;
// The key "a" as USB HID names it.
constexpr int kUsbKeyA = 0x70004;

// openbox announces itself on the root window once it manages windows.
bool WindowManagerRuns() {
    return WaitFor(
        [] {
            const auto answer = RunProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
            return answer && answer->output.find("window id") != std::string::npos;
        },
        10s);
}

// Whether every channel of `pixel` is within `tolerance` of `colour`'s.
bool Near(std::array<int, 3> pixel, std::array<int, 3> colour, int tolerance) {
    for (int channel = 0; channel < 3; ++channel)
        if (std::abs(pixel[channel] - colour[channel]) > tolerance) return false;
    return true;
}

// The pixels of `picture` inside the rectangle within `tolerance` of `colour` in every channel.
int PixelsNear(const Screenshot& picture, std::array<int, 3> colour, int tolerance, int left, int top, int right,
               int bottom) {
    int count = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, picture.height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, picture.width); ++x)
            count += Near(picture.At(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

// The computer icon's blue, drawn on a tile that shows no picture.
constexpr std::array<int, 3> kComputerIconBlue = {89, 149, 212};

// The test host's picture: bars of white, red, green and blue, left to right.
constexpr std::array<std::array<int, 3>, 4> kBarColours = {{{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};
constexpr int kBarTolerance = 48;
// Narrower runs of one colour are the edges between bars, blurred by the codec.
constexpr int kNarrowestBar = 8;

// A stretch of row pixels that are all near one bar colour.
struct BarRun {
    int colour = -1;  // index into kBarColours
    int start = 0;
    int width = 0;
};

// The bars crossed along row `y`, left to right: runs of at least
// kNarrowestBar pixels that are all near one bar colour.
std::vector<BarRun> BarsAlong(const Screenshot& picture, int y) {
    std::vector<BarRun> bars;
    BarRun run;
    auto keep = [&] {
        if (run.colour >= 0 && run.width >= kNarrowestBar) bars.push_back(run);
    };
    for (int x = 0; x < picture.width; ++x) {
        int here = -1;
        for (int index = 0; index < static_cast<int>(kBarColours.size()); ++index)
            if (Near(picture.At(x, y), kBarColours[index], kBarTolerance)) here = index;
        if (here == run.colour) {
            ++run.width;
            continue;
        }
        keep();
        run = {here, x, 1};
    }
    keep();
    return bars;
}

std::vector<int> ColoursOf(const std::vector<BarRun>& bars) {
    std::vector<int> colours;
    for (const BarRun& bar : bars) colours.push_back(bar.colour);
    return colours;
}

// Whether row `y` of the picture crosses the host's four bars side by side, in order.
bool ShowsTheHostsBars(const Screenshot& picture, int y) {
    if (picture.empty()) return false;
    const std::vector<int> colours = ColoursOf(BarsAlong(picture, y));
    const std::vector<int> all = {0, 1, 2, 3};
    return std::search(colours.begin(), colours.end(), all.begin(), all.end()) != colours.end();
}

// Whether a display window shows the host's picture.
bool ShowsTheHostsBars(const std::string& display) {
    const Screenshot picture = TakeScreenshot(display);
    return ShowsTheHostsBars(picture, picture.height / 2);
}

// Whether the host's four bars fill the window's middle row, each a quarter
// of its width: the host's picture has the window's size, as the layout the
// window asked for says, and is not a small one stretched.
bool FillsWithTheHostsBars(const std::string& display) {
    const Screenshot picture = TakeScreenshot(display);
    if (picture.empty()) return false;
    const std::vector<BarRun> bars = BarsAlong(picture, picture.height / 2);
    if (ColoursOf(bars) != std::vector<int>{0, 1, 2, 3}) return false;
    // The codec blurs a few pixels at each edge between two bars.
    const int quarter = picture.width / 4, slack = kNarrowestBar;
    for (size_t index = 0; index < bars.size(); ++index)
        if (std::abs(bars[index].start - static_cast<int>(index) * quarter) > slack ||
            std::abs(bars[index].width - quarter) > 2 * slack)
            return false;
    return true;
}

// A program of its own process group, its standard output in a file, as a
// terminal runs a command in the foreground.
class ForegroundProgram {
public:
    ForegroundProgram(std::vector<std::string> arguments, const std::string& output) : output_(output) {
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ForegroundProgram() {
        if (pid_ <= 0 || exited_) return;
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

    bool started() const { return pid_ > 0; }
    // The text after `prefix` on the first output line that starts with it,
    // waited for; none when it did not come within `limit`.
    std::optional<std::string> WaitForLine(const std::string& prefix, std::chrono::milliseconds limit) const {
        std::optional<std::string> found;
        WaitFor(
            [&] {
                std::istringstream lines(ReadWholeFile(output_));
                for (std::string line; std::getline(lines, line);)
                    if (line.rfind(prefix, 0) == 0) return (found = line.substr(prefix.size())).has_value();
                return false;
            },
            limit);
        return found;
    }
    // Ctrl+C: SIGINT to the whole process group.
    void Interrupt() const { kill(-pid_, SIGINT); }
    bool WaitForExit(std::chrono::milliseconds limit) {
        exited_ = WaitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, limit);
        return exited_;
    }
    // Processes left in its group.
    std::string GroupMembers() const {
        const auto result = RunProgram({"pgrep", "-a", "-g", std::to_string(pid_)});
        return result ? result->output : std::string();
    }
    std::string Output() const { return ReadWholeFile(output_); }

private:
    std::string output_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

// One desktop, one Connect service with its sign-in page and one test host
// for all cases; each case starts a client of its own with fresh folders.
class ClientProgramTest : public ::testing::Test {
protected:
    struct Desktop {
        Desktop() {
            if (!x.ok()) return;
            setenv("DISPLAY", x.display().c_str(), 1);
            windowManager = std::make_unique<LineProcess>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"});
            windowManagerRuns = windowManager->started() && WindowManagerRuns();
            if (service.port() == 0) return;
            host = std::make_unique<testing::TestHostProcess>(
                service, "token-h",
                std::vector<std::string>{"--lan-port", "0", "--command-port", "0", "--cert-dir",
                                         std::filesystem::path(service.caFile()).parent_path().string(),
                                         "--name", "Test host"});
            hostSignedOn = host->WaitForEvent("signed_on");
            for (const std::string& line : host->lines()) {
                if (line.rfind("lan_port ", 0) == 0) lanPort = std::stoi(line.substr(9));
                if (line.rfind("command_port ", 0) == 0)
                    hostCommands = std::make_unique<platform::testing::JsonLineClient>(std::stoi(line.substr(13)));
            }
        }
        ~Desktop() {
            host.reset();
            // openbox does not end with its input.
            if (windowManager) windowManager->Terminate();
        }

        PrivateXServer x{"1280x1024x24"};
        std::unique_ptr<LineProcess> windowManager;
        bool windowManagerRuns = false;
        testing::FakeConnectService service{
            {{"host", "token-h"}, {"viewer", "token-v", "account", "viewer@example.test"}},
            {"--anonymous-sign-on", "--auth-port", "0", "--sign-in-as", "viewer"}};
        std::unique_ptr<testing::TestHostProcess> host;
        bool hostSignedOn = false;
        int lanPort = 0;
        std::unique_ptr<platform::testing::JsonLineClient> hostCommands;
    };

    static void SetUpTestSuite() { desktop_ = new Desktop; }
    static void TearDownTestSuite() {
        delete desktop_;
        desktop_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(desktop_->x.ok()) << "Xvfb did not start";
        ASSERT_TRUE(desktop_->windowManagerRuns) << "openbox did not start (apt-get install openbox)";
        ASSERT_NE(desktop_->service.port(), 0) << "the fake Connect service did not start";
        ASSERT_NE(desktop_->service.authPort(), 0) << "the sign-in page did not start";
        ASSERT_TRUE(desktop_->hostSignedOn) << "the test host did not sign on";
        ASSERT_NE(desktop_->lanPort, 0) << "the test host does not listen for direct clients";
        ASSERT_TRUE(desktop_->hostCommands && desktop_->hostCommands->connected()) << "the test host's command port";
    }

    // Starts the client and waits for its main window.
    std::string StartClient() {
        client_ = std::make_unique<ClientProgram>(ClientProgram::Service{
            desktop_->service.address(), desktop_->service.authPort(), desktop_->service.caFile()});
        const std::string window = WaitForWindow(client_->pid(), kMainWindowName);
        EXPECT_FALSE(window.empty()) << "no main window; the client said:\n" << client_->Errors();
        return window;
    }

    // The status button's "Sign In...", then the dialog's link, which the
    // browser visits; the account's computer, the test host, comes as a blue
    // tile.
    void SignIn(const std::string& window) {
        ASSERT_TRUE(Activate(window));
        ASSERT_TRUE(ClickAt(window, kStatusButtonX, kStatusButtonY));
        const std::string dialog = WaitForWindow(client_->pid(), "^Sign into Vopa Desktop$", 20s);
        ASSERT_FALSE(dialog.empty()) << client_->Log();
        ASSERT_TRUE(ClickAt(dialog, 215, 23));
        EXPECT_TRUE(WaitForWindowGone(client_->pid(), "^Sign into Vopa Desktop$", 20s));
        EXPECT_TRUE(WaitFor([&] { return ShowsComputerIcon(window); }, 20s)) << "no tile of the test host";
    }

    // File, Add New Computer... (Ctrl+N), the address typed into the host field.
    void AddComputer(const std::string& window, const std::string& address) {
        ASSERT_TRUE(Activate(window));
        ASSERT_TRUE(PressKeys({"ctrl+n"}));
        const std::string dialog = WaitForWindow(client_->pid(), "^Add New Computer$", 10s);
        ASSERT_FALSE(dialog.empty());
        ASSERT_TRUE(Activate(dialog));
        // Into the host field, as a person would click it.
        ASSERT_TRUE(ClickAt(dialog, 190, 47));
        ASSERT_TRUE(TypeText(address));
        ASSERT_TRUE(PressKeys({"Return"}));
        ASSERT_TRUE(WaitForWindowGone(client_->pid(), "^Add New Computer$"));
    }

    // The pointer to the window's bottom right corner, so that no hover tint
    // covers the tile looked at.
    static void MovePointerOffTheTiles(const std::string& window) {
        EXPECT_TRUE(RunProgram({"xdotool", "mousemove", "--window", window, "390", "290"}));
    }

    // Whether the first tile, below the tool bar, shows the computer icon.
    static bool ShowsComputerIcon(const std::string& window) {
        return PixelsNear(TakeScreenshot(window), kComputerIconBlue, 24, 0, 55, 200, 200) > 500;
    }

    // A double click on the first tile; the display window it opens, named
    // like `title`, and the session's control stream on the host.
    std::string OpenFirstTile(const std::string& window, const std::string& title) {
        EXPECT_TRUE(Activate(window));
        EXPECT_TRUE(ClickAt(window, 70, 100, 2));
        const std::string display = WaitForWindow(client_->pid(), title, 20s);
        EXPECT_FALSE(display.empty()) << "no display window; the client logged:\n" << client_->Log();
        EXPECT_TRUE(desktop_->host->WaitForEvent("control_ready rtc")) << "no session on the host";
        return display;
    }

    // How many messages the host received on its newest connection so far.
    static int HostMessageCount() {
        const auto answer = desktop_->hostCommands->Run({{"cmd", "received"}, {"from", 1 << 30}});
        return answer ? answer->value("next", 0) : 0;
    }

    // Whether the host, on its newest connection, received a message that
    // `matches` after its first `from` ones, within the time.
    static bool HostReceives(const std::function<bool(const nlohmann::json&)>& matches, int from) {
        return WaitFor(
            [&] {
                const auto answer = desktop_->hostCommands->Run({{"cmd", "received"}, {"from", from}});
                if (!answer || !answer->value("ok", false)) return false;
                from = answer->value("next", from);
                for (const auto& message : answer->value("messages", nlohmann::json::array()))
                    if (matches(message)) return true;
                return false;
            },
            10s);
    }

    // A key typed into the display window and a click on its picture reach the host.
    static void ExpectInputReachesHost(const std::string& display) {
        ASSERT_TRUE(Activate(display));
        const int before = HostMessageCount();
        ASSERT_TRUE(PressKeys({"a"}));
        EXPECT_TRUE(HostReceives([](const nlohmann::json& message) {
            const nlohmann::json input = message.value("desktop_client", nlohmann::json::object())
                                             .value("input", nlohmann::json::object());
            const nlohmann::json text = input.value("text", nlohmann::json::object());
            const nlohmann::json key = input.value("key", nlohmann::json::object());
            return (text.value("text", "") == "a" && text.value("pressed", false)) ||
                   (key.value("usb_usage", 0) == kUsbKeyA && key.value("pressed", false));
        }, before)) << "no key a on the host";
        const auto geometry = GeometryOf(display);
        ASSERT_TRUE(geometry);
        ASSERT_TRUE(ClickAt(display, geometry->width / 2, geometry->height / 2));
        EXPECT_TRUE(HostReceives([](const nlohmann::json& message) {
            return message.value("desktop_client", nlohmann::json::object())
                .value("input", nlohmann::json::object())
                .value("mouse", nlohmann::json::object())
                .value("pressed", false);
        }, before)) << "no button press on the host";
    }

    // The window brought to the front and closed as a person closes it: the
    // close button on openbox's title bar, at the right end of the frame's top edge.
    static bool CloseByTitleBar(const std::string& window) {
        if (!Activate(window)) return false;
        // xwininfo, unlike xdotool, places a framed window where it is.
        const auto info = RunProgram({"xwininfo", "-id", window});
        const auto extents = RunProgram({"xprop", "-id", window, "_NET_FRAME_EXTENTS"});
        if (!info || info->exitCode != 0 || !extents || extents->exitCode != 0) return false;
        const auto field = [&](const std::string& name) {
            const size_t at = info->output.find(name + ":");
            return at == std::string::npos ? -1 : std::atoi(info->output.c_str() + at + name.size() + 1);
        };
        int left = 0, right = 0, top = 0, bottom = 0;
        if (std::sscanf(extents->output.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right, &top,
                        &bottom) != 4)
            return false;
        const int x = field("Absolute upper-left X") + field("Width") + right - top / 2 - 2;
        const int y = field("Absolute upper-left Y") - top / 2;
        const auto moved = RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
        const auto clicked = RunProgram({"xdotool", "click", "1"});
        return moved && moved->exitCode == 0 && clicked && clicked->exitCode == 0;
    }

    // File, then its last entry, Exit, as the pointer and keys choose it.
    void ChooseFileExit(const std::string& window) {
        ASSERT_TRUE(Activate(window));
        ASSERT_TRUE(ClickAt(window, 20, 10));
        ASSERT_TRUE(PressKeys({"Up", "Return"}));
    }

    // The client ended within the time with code 0, leaving no crash dump
    // and no sanitizer report.
    void ExpectCleanExit() {
        EXPECT_EQ(client_->Wait(30s), std::optional<int>(0)) << client_->Errors();
        EXPECT_TRUE(client_->CrashDumps().empty());
        EXPECT_EQ(client_->Errors().find("Sanitizer"), std::string::npos) << client_->Errors();
    }

    static Desktop* desktop_;
    std::unique_ptr<ClientProgram> client_;
};

ClientProgramTest::Desktop* ClientProgramTest::desktop_ = nullptr;

TEST_F(ClientProgramTest, FileExitEndsTheClientWithNoCrashDumpAndNoSanitizerReport) {
    const std::string window = StartClient();
    ASSERT_FALSE(window.empty());
    ChooseFileExit(window);
    ExpectCleanExit();
}

TEST_F(ClientProgramTest, ANewComputerTypedIntoTheDialogGetsATile) {
    const std::string window = StartClient();
    ASSERT_FALSE(window.empty());
    ASSERT_NO_FATAL_FAILURE(AddComputer(window, "127.0.0.1:" + std::to_string(desktop_->lanPort)));

    const std::string computers = std::filesystem::path(client_->LogFolder()).parent_path().string() + "/Servers";
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(computers) && !std::filesystem::is_empty(computers); }, 10s))
        << "no computer file in " << computers;
    EXPECT_TRUE(WaitFor([&] { return ShowsComputerIcon(window); }, 10s));
    ChooseFileExit(window);
    ExpectCleanExit();
}

TEST_F(ClientProgramTest, TheDemoStartsThePeersAndTheClientAndCtrlCLeavesNoProcess) {
    ScopedTempDir output;
    ScopedEnvironment client{"VOPA_DEMO_CLIENT", std::string(VOPA_CLIENT)};
    ForegroundProgram demo({VOPA_SOURCE_DIR "/scripts/dev.sh", "demo"}, output.Child("demo"));
    ASSERT_TRUE(demo.started());
    EXPECT_TRUE(demo.WaitForLine("Test host: signed on", 60s)) << demo.Output();
    const auto lanPort = demo.WaitForLine("Add the host by hand: File, Add New Computer..., address 127.0.0.1:", 10s);
    EXPECT_TRUE(lanPort && std::stoi(*lanPort) > 0) << demo.Output();
    const auto pid = demo.WaitForLine("Client: pid ", 10s);
    ASSERT_TRUE(pid) << demo.Output();
    EXPECT_FALSE(WaitForWindow(std::stoi(*pid), kMainWindowName).empty()) << demo.Output();
    const auto logs = demo.WaitForLine("Logs: ", 0ms);
    ASSERT_TRUE(logs);
    const std::filesystem::path work = std::filesystem::path(logs->substr(0, logs->find(' '))).parent_path();
    ASSERT_TRUE(std::filesystem::exists(work));

    demo.Interrupt();
    ASSERT_TRUE(demo.WaitForExit(30s)) << demo.Output();
    // A process that just ended lingers until its new parent reaps it.
    EXPECT_TRUE(WaitFor([&] { return demo.GroupMembers().empty(); }, 10s)) << demo.GroupMembers();
    EXPECT_FALSE(std::filesystem::exists(work)) << work;
}

TEST_F(ClientProgramTest, TheHostsTileOpensItsPictureTakesInputAndClosingTheWindowEndsTheSession) {
    const std::string window = StartClient();
    ASSERT_FALSE(window.empty());
    ASSERT_NO_FATAL_FAILURE(SignIn(window));
    const std::string display = OpenFirstTile(window, "^Test host$");
    ASSERT_FALSE(display.empty());
    EXPECT_TRUE(WaitFor([&] { return ShowsTheHostsBars(display); }, 20s)) << "no colour bars";
    EXPECT_TRUE(WaitFor([&] { return FillsWithTheHostsBars(display); }, 10s)) << "the picture does not fill the window";
    ExpectInputReachesHost(display);
    // The tile shows the session's picture meanwhile.
    ASSERT_TRUE(Activate(window));
    MovePointerOffTheTiles(window);
    EXPECT_TRUE(WaitFor([&] { return ShowsTheHostsBars(TakeScreenshot(window), kTileMiddleY); }, 10s));

    ASSERT_TRUE(CloseByTitleBar(display));
    EXPECT_TRUE(desktop_->host->WaitForEvent("control_closed rtc")) << "the session lives on";
    EXPECT_TRUE(WaitForWindowGone(client_->pid(), "^Test host$"));
    // The tile shows its icon again, no longer the session's picture.
    ASSERT_TRUE(Activate(window));
    MovePointerOffTheTiles(window);
    EXPECT_TRUE(WaitFor([&] { return ShowsComputerIcon(window); }, 10s));
    ChooseFileExit(window);
    ExpectCleanExit();
}

TEST_F(ClientProgramTest, AComputerAddedByAddressOpensThePictureDirectlyAndTheSessionOutlivesTheMainWindowUntilExit) {
    const std::string window = StartClient();
    ASSERT_FALSE(window.empty());
    const std::string address = "127.0.0.1:" + std::to_string(desktop_->lanPort);
    ASSERT_NO_FATAL_FAILURE(SignIn(window));
    ASSERT_NO_FATAL_FAILURE(AddComputer(window, address));
    const size_t linesBefore = desktop_->host->lines().size();
    // Its name, an address, comes before "Test host" in the list.
    const std::string display = OpenFirstTile(window, "^" + address + "$");
    ASSERT_FALSE(display.empty());
    // Over the host's own port, not through the service.
    EXPECT_NE(std::find_if(desktop_->host->lines().begin() + linesBefore, desktop_->host->lines().end(),
                           [](const std::string& line) { return line.rfind("client_hello ", 0) == 0; }),
              desktop_->host->lines().end());
    EXPECT_TRUE(WaitFor([&] { return ShowsTheHostsBars(display); }, 20s)) << "no colour bars";

    // Closed with a session open, the main window only hides; the session lives on.
    ASSERT_TRUE(CloseByTitleBar(window));
    EXPECT_TRUE(WaitForWindowGone(client_->pid(), kMainWindowName));
    EXPECT_FALSE(client_->Wait(0ms));
    ExpectInputReachesHost(display);
    // Started again, the client hands over to the running one, which shows its main window.
    EXPECT_EQ(client_->StartAgain(30s), std::optional<int>(0)) << client_->Errors();
    const std::string shown = WaitForWindow(client_->pid(), kMainWindowName, 10s);
    ASSERT_FALSE(shown.empty());

    ChooseFileExit(shown);
    EXPECT_TRUE(desktop_->host->WaitForEvent("control_closed rtc")) << "the session lives on";
    ExpectCleanExit();
}

// The pixels of a rectangle of the picture, row by row, to compare two pictures of one place.
std::string Area(const Screenshot& picture, int left, int top, int right, int bottom) {
    std::string pixels;
    for (int y = top; y < std::min(bottom, picture.height); ++y)
        pixels += picture.rgb.substr((static_cast<size_t>(y) * picture.width + left) * 3, (right - left) * 3);
    return pixels;
}

TEST_F(ClientProgramTest, SigningInThroughTheBrowserShowsTheAccountsComputersAndSigningOutGreysThem) {
    // Where the status button's menu's entries are, in the window.
    constexpr int kMenuX = 60, kSignOutY = 88;
    const std::string window = StartClient();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Activate(window));
    // Signed on anonymously, not signed in: the button reads "Sign In...".
    const Screenshot signedOut = TakeScreenshot(window);
    ASSERT_FALSE(signedOut.empty());

    ASSERT_NO_FATAL_FAILURE(SignIn(window));
    // The dialog's link went to the browser, whose visit completed the sign-in.
    EXPECT_NE(client_->BrowsedLinks().find("/user/auth?scope=viewer&sorvelid=anon-"), std::string::npos)
        << client_->BrowsedLinks();
    const Screenshot signedIn = TakeScreenshot(window);
    // The button now shows the account's e-mail.
    EXPECT_NE(Area(signedIn, 0, 25, 200, 52), Area(signedOut, 0, 25, 200, 52));

    // A click opens the account menu under the button; its Sign Out signs out.
    ASSERT_TRUE(Activate(window));
    ASSERT_TRUE(ClickAt(window, kStatusButtonX, kStatusButtonY));
    EXPECT_TRUE(WaitFor([&] { return Area(TakeScreenshot(window), 0, 55, 150, 100) != Area(signedIn, 0, 55, 150, 100); },
                        10s))
        << "no account menu";
    ASSERT_TRUE(ClickAt(window, kMenuX, kSignOutY));
    EXPECT_TRUE(client_->WaitForLog("Requesting token revocation for token id:"));
    MovePointerOffTheTiles(window);
    // The tile stays, grey as an offline computer, and the button reads "Sign In..." again.
    EXPECT_TRUE(WaitFor(
        [&] {
            const Screenshot now = TakeScreenshot(window);
            return PixelsNear(now, {170, 170, 170}, 8, 0, 55, 200, 200) > 500 &&
                   PixelsNear(now, kComputerIconBlue, 24, 0, 55, 200, 200) == 0 &&
                   Area(now, 0, 25, 200, 52) == Area(signedOut, 0, 25, 200, 52);
        },
        20s));
    ChooseFileExit(window);
    ExpectCleanExit();
}


}  // namespace
}  // namespace vopa::e2e
