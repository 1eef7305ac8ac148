// The session's clipboard between the desktop's programs (xclip, xsel, a
// python3-xlib owner of several targets) and the aiortc test host, through
// the controller with its windows faked.

#include "session/controller/session_clipboard.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/logging/level_rule.h"
#include "base/streams/base64.h"
#include "platform/testing/json_line_client.h"
#include "platform/testing/line_process.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"
#include "session/controller/display_session_window.h"
#include "session/controller/testing/controller_test.h"
#include "ui/display/rd_window_qt.h"

namespace vopa {
namespace {

// The clipboard between the desktop's programs (xclip, xsel, a python3-xlib
// owner of several targets) and the host, through the controller; one
// suite, so that no other test of this binary uses the clipboard meanwhile.
class SessionClipboardTest : public testing::ControllerTest {
protected:
    SessionClipboardTest() {
        // The tests below count the clipboard's log lines, such as "Local Clipboard available: 1",
        // so the loggers these patterns match are opened down to debug.
        logger_->SetLevelRules({LevelRule("rdc_clip|.*\\.clip", "debug")});
        // Counts the changes this process has been told of, its own writes included. The
        // connection is tied to context_, so it ends with the fixture's member and cannot touch
        // changes_ afterwards.
        QObject::connect(clipboard(), &QClipboard::dataChanged, &context_, [this] { ++changes_; });
    }
    void TearDown() override {
        // Programs that still hold the clipboard end once they lose it.
        clipboard()->clear();
        // Comes after the clear above: by then the owner programs have lost the selection and can
        // end by themselves before their process objects are destroyed.
        owners_.clear();
        ControllerTest::TearDown();
    }

    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }

    // A connected session; its fake window is active from the start when asked.
    void Connect(bool displayWindows = false, bool windowActive = false) {
        // The command port is asked for as 0 and read back through CommandPort(), so the client
        // connects to the port the host reports and not to a fixed one.
        std::shared_ptr<ServerContact> computer = Computer({"--command-port", "0"});
        const std::optional<uint16_t> port = CommandPort();
        ASSERT_TRUE(port) << "the host's command port";
        host_.emplace(*port);
        ASSERT_TRUE(host_->connected()) << "the host's command port";
        MakeController(computer, displayWindows);
        // Has to be set before StartSession: the controller looks at the window's state when the
        // first picture arrives, and the wait for Streams() below may already cover that moment.
        if (windowActive) window().active = true;
        session_->StartSession();
        ASSERT_TRUE(Streams());
    }
    testing::FakeSessionWindow& window() { return *windows_.front(); }
    // The X server gives `window` the focus, as a click or a window manager does.
    bool Focus(QWidget& window) {
        // X refuses the focus to a window that is not viewable, so exposure is awaited first.
        // windowHandle() is null until the native window exists, hence the check in front of it.
        // If exposure never comes, the result is false whatever xdotool does.
        const bool exposed = WaitOnGui([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
        const auto focused = platform::testing::RunProgram(
            {"xdotool", "windowfocus", "--sync", std::to_string(window.winId())});
        EXPECT_TRUE(focused && focused->exitCode == 0) << "xdotool";
        return exposed && WaitOnGui([&] { return window.isActiveWindow(); });
    }
    // Sets the flag before the signal, so that a handler asking IsActive() already gets true. It
    // may be called again without a deactivation between; the tests use that to show that a second
    // activation offers nothing new.
    void Activate() {
        window().active = true;
        window().WindowActivated();
        WaitOnGui([] { return true; });
    }

    // Runs one command on the test host. A missing answer, or one without a true "ok", fails the
    // test but does not stop it: callers then get the answer as it is or an empty object, which
    // they read with value() and a default.
    nlohmann::json Host(const nlohmann::json& request) {
        const std::optional<nlohmann::json> answer = host_->Run(request);
        EXPECT_TRUE(answer && answer->value("ok", false)) << request.dump() << " -> " << (answer ? answer->dump() : "");
        return answer ? *answer : nlohmann::json::object();
    }
    // The clipboard messages the host received, after a probe the client
    // sends last: whatever the client sent before it has arrived.
    std::vector<nlohmann::json> HostClipboard(const std::string& part) {
        session_->protocol()->LockScreen(false);
        // Received messages accumulate, so the wait is for the running total of probes: the third
        // call waits for 3. Each LockScreen() here must be matched by one increment; a test
        // sending that message on its own would let the wait end too early.
        Host({{"cmd", "wait"}, {"has", "desktop_client.physical_screen_control"}, {"count", ++probes_}, {"timeout", 30}});
        const nlohmann::json received = Host({{"cmd", "received"}});
        std::vector<nlohmann::json> found;
        for (const nlohmann::json& message : received.value("messages", nlohmann::json::array())) {
            // Messages of other kinds lack one of these objects; the empty defaults let them fall
            // through the contains() check. `part` is the clipboard message's own field:
            // "available", "content" or "request".
            const nlohmann::json clipboard = message.value("desktop_client", nlohmann::json::object()).value(
                "clipboard", nlohmann::json::object());
            if (clipboard.contains(part)) found.push_back(clipboard[part]);
        }
        return found;
    }
    // The newest offer since the session began, not since the last call, so an activation that
    // offers nothing shows the previous one again. Rows that compare offers must therefore differ
    // from the row before. "no offer" keeps a missing offer apart from one with an empty format
    // list.
    std::vector<std::string> LastOffer() {
        const std::vector<nlohmann::json> offers = HostClipboard("available");
        if (offers.empty()) return {"no offer"};
        return offers.back().value("formats", std::vector<std::string>{});
    }

    // Another program takes the clipboard; true once this process has seen
    // the change and can read `text` as its text.
    bool SeesCopy(const std::string& text) {
        // The count is read after the copying program has returned, so nothing between the two may
        // run Qt's events, or the change would be counted already and the wait would miss it. The
        // count is needed beside the text because an HTML-only copy is expected to read as empty
        // text, which an empty clipboard does too.
        const int before = changes_;
        return WaitOnGui([&] { return changes_ > before && clipboard()->text() == QString::fromStdString(text); });
    }
    bool CopyWithXsel(const std::string& text) {
        const auto result = platform::testing::RunProgram({"xsel", "--clipboard", "--input"}, text);
        EXPECT_TRUE(result && result->exitCode == 0) << "xsel";
        return SeesCopy(text);
    }
    // `text` is what the clipboard should read as plain text afterwards, not what is copied: with
    // the target text/html alone it stays empty.
    bool CopyWithXclip(const std::string& target, const std::string& bytes, const std::string& text = "") {
        const auto result = platform::testing::RunProgram({"xclip", "-selection", "clipboard", "-t", target}, bytes);
        EXPECT_TRUE(result && result->exitCode == 0) << "xclip";
        return SeesCopy(text);
    }
    // The python3-xlib owner with TARGET=TEXT pairs.
    bool CopyWithOwner(const std::vector<std::string>& targets, const std::string& text) {
        std::vector<std::string> arguments{"/usr/bin/python3", VOPA_SOURCE_DIR "/session/controller/testing/clipboard_owner.py"};
        arguments.insert(arguments.end(), targets.begin(), targets.end());
        // An X selection is served by its owner for as long as it is held, so the process is kept
        // in owners_ until TearDown. Its "ready" line is awaited first, for up to ten seconds.
        owners_.push_back(std::make_unique<platform::testing::LineProcess>(arguments));
        const std::optional<std::string> ready = owners_.back()->ReadLine(std::chrono::seconds(10));
        EXPECT_EQ(ready.value_or("nothing"), "ready") << "the python3-xlib clipboard owner";
        return SeesCopy(text);
    }
    // xclip's reading of one target while Qt, which answers it when this
    // process holds the clipboard, runs its events.
    std::optional<std::string> PasteWithXclip(const std::string& target) {
        const platform::testing::ScopedTempDir streams;
        const std::string out = streams.Child("out");
        std::vector<std::string> arguments{"xclip", "-o", "-selection", "clipboard", "-t", target};
        std::vector<char*> argv;
        // argv points into the strings of `arguments`, which must not be changed or moved before
        // the spawn. posix_spawnp needs the closing null pointer.
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The output goes to a file in a temporary directory rather than to a pipe, so nobody has
        // to drain it while the loop below is busy with Qt's events.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const bool spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_TRUE(spawned) << "xclip";
        if (!spawned) return std::nullopt;
        int status = 0;
        // A blocking wait would deadlock: xclip waits for this process to serve the selection,
        // which happens only in processEvents(). WNOHANG makes waitpid return 0 while xclip still
        // runs, so each round handles events and then looks again.
        const bool ended = platform::testing::WaitFor([&] {
            QCoreApplication::processEvents();
            return waitpid(pid, &status, WNOHANG) == pid;
        });
        // After a timeout the child is killed and then reaped, so that it neither keeps running
        // nor stays behind as a zombie.
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // `status` means something only once waitpid has returned the child, hence the order of
        // these checks. A signal or a non-zero exit gives nullopt, which callers can tell from an
        // empty paste.
        if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        std::stringstream read;
        read << std::ifstream(out).rdbuf();
        return read.str();
    }

    // Empty until Connect() knows the host's port.
    std::optional<platform::testing::JsonLineClient> host_;
    std::vector<std::unique_ptr<platform::testing::LineProcess>> owners_;
    QObject context_;
    int changes_ = 0;
    int probes_ = 0;
};

TEST_F(SessionClipboardTest, ACopyIsOfferedAtTheNextActivationOnceWithItsFormats) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(CopyWithXsel("copied while away"));
    EXPECT_EQ(LastOffer(), std::vector<std::string>{"no offer"}) << "no window was active at the first picture";

    Activate();
    EXPECT_EQ(LastOffer(), std::vector<std::string>{"CLIPBOARD_FORMAT_TEXT"});
    Activate();
    EXPECT_EQ(HostClipboard("available").size(), 1u) << "an unchanged clipboard is offered once";
    EXPECT_EQ(CountLogged("Local Clipboard available: 1"), 1u);

    const std::string rtf = "{\\rtf1\\ansi caf\\'e9}";
    const struct {
        const char* what;
        std::function<bool()> copy;
        std::vector<std::string> offer;
    } copies[] = {
        {"xclip's HTML", [&] { return CopyWithXclip("text/html", "<b>bold</b>"); }, {"CLIPBOARD_FORMAT_HTML"}},
        {"HTML and text",
         [&] { return CopyWithOwner({"text/html=<i>both</i>", "text/plain=both"}, "both"); },
         {"CLIPBOARD_FORMAT_HTML", "CLIPBOARD_FORMAT_TEXT"}},
        {"RTF, HTML and text",
         [&] { return CopyWithOwner({"text/rtf=" + rtf, "text/html=<p>all</p>", "text/plain=all"}, "all"); },
         {"CLIPBOARD_FORMAT_RTF", "CLIPBOARD_FORMAT_HTML", "CLIPBOARD_FORMAT_TEXT"}},
        {"RTF under its other name, and text",
         [&] { return CopyWithOwner({"application/rtf=" + rtf, "text/plain=other"}, "other"); },
         {"CLIPBOARD_FORMAT_RTF", "CLIPBOARD_FORMAT_TEXT"}},
    };
    // Each row's copy is a function, so the clipboard is taken only when its turn comes. Offers
    // are compared as vectors, so the order RTF, HTML, text counts as well.
    for (const auto& copy : copies) {
        ASSERT_TRUE(copy.copy()) << copy.what;
        Activate();
        EXPECT_EQ(LastOffer(), copy.offer) << copy.what;
    }
}

TEST_F(SessionClipboardTest, TheHostAsksAndGetsEachFormatOfTheLocalClipboard) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::string rtf = "{\\rtf1\\ansi rich {\\b text}}";
    ASSERT_TRUE(CopyWithOwner({"text/rtf=" + rtf, "text/html=<p>caf\xC3\xA9</p>", "text/plain=caf\xC3\xA9"},
                              "caf\xC3\xA9"));
    Activate();
    // The wire numbers are not the format bits of SessionClipboard: on the wire 1 is text, 2 RTF
    // and 3 HTML, while the bits are 0x1 text, 0x2 HTML and 0x4 RTF.
    const struct {
        int wire;
        std::string format;
        std::string bytes;
    } asked[] = {{2, "CLIPBOARD_FORMAT_RTF", rtf},
                 {3, "CLIPBOARD_FORMAT_HTML", "<p>caf\xC3\xA9</p>"},
                 {1, "CLIPBOARD_FORMAT_TEXT", "caf\xC3\xA9"}};
    size_t answered = 0;
    for (const auto& ask : asked) {
        Host({{"cmd", "clipboard_request"}, {"format", ask.wire}});
        // Contents accumulate on the host, so each answer is recognised by the list growing past
        // `answered`: for the second request it must reach two entries. Every poll sends a probe
        // of its own through HostClipboard().
        ASSERT_TRUE(WaitOnGui([&] { return HostClipboard("content").size() > answered; })) << ask.format;
        const nlohmann::json content = HostClipboard("content").back();
        ++answered;
        EXPECT_EQ(content.value("format", ""), ask.format);
        EXPECT_EQ(Base64DecodeToString(content.value("data", "")), ask.bytes) << ask.format;
    }
}

TEST_F(SessionClipboardTest, TheHostsClipboardIsFetchedOnlyWhileAWindowIsActiveAndNotOfferedBack) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    Host({{"cmd", "clipboard"}, {"contents", {{"1", "unwanted"}}}});
    // The log line shows that the client has handled the announcement; only then does the absence
    // of a request prove anything.
    ASSERT_TRUE(WaitOnGui([&] { return CountLogged("Remote clipboard available: 1") == 1; }));
    EXPECT_TRUE(HostClipboard("request").empty()) << "no window was active";
    EXPECT_EQ(CountLogged("Getting Remote Clipboard: 1"), 0u);

    Activate();
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0 caf\\'e9\\par {\\b bold}}";
    // `text` is what a plain-text paste of the same contents yields. For the RTF row, \'e9 in code
    // page 1252 becomes an e with an acute accent and \par a line break, giving two lines.
    const struct {
        std::string format;
        std::string contents;
        std::string target;  // read back with xclip
        std::string bytes;
        std::string text;
    } offers[] = {
        {"1", "host text \xE2\x82\xAC", "UTF8_STRING", "host text \xE2\x82\xAC", "host text \xE2\x82\xAC"},
        {"3", "<p>host <b>html</b></p>", "text/html", "<p>host <b>html</b></p>", "host html"},
        {"2", rtf, "text/rtf", rtf, "caf\xC3\xA9\nbold"},
    };
    for (const auto& offer : offers) {
        // Taken before the host is told to offer, so the write that follows always raises the
        // count above it. ownsClipboard() below then shows that this process made the change.
        const int before = changes_;
        Host({{"cmd", "clipboard"}, {"contents", {{offer.format, offer.contents}}}});
        ASSERT_TRUE(WaitOnGui([&] { return changes_ > before; })) << "the host's " << offer.target << " written";
        EXPECT_TRUE(clipboard()->ownsClipboard());
        EXPECT_EQ(PasteWithXclip(offer.target).value_or("xclip failed"), offer.bytes) << offer.target;
        EXPECT_EQ(PasteWithXclip("UTF8_STRING").value_or("xclip failed"), offer.text) << offer.target;
    }
    // One request for each of the three rows: the "unwanted" text, announced while no window was
    // active, was not fetched later either.
    EXPECT_EQ(HostClipboard("request").size(), 3u);

    Activate();
    EXPECT_TRUE(HostClipboard("available").empty()) << "the host's own contents are not offered back";
}

TEST_F(SessionClipboardTest, TheFirstPictureOffersTheClipboardWhenAWindowIsActive) {
    ASSERT_TRUE(CopyWithXsel("copied before the session"));
    ASSERT_NO_FATAL_FAILURE(Connect(/*displayWindows=*/false, /*windowActive=*/true));
    // No Activate() here: the offer has to come from the first picture alone.
    ASSERT_TRUE(WaitOnGui([&] { return CountLogged("Local Clipboard available: 1") == 1; }));
    EXPECT_EQ(LastOffer(), std::vector<std::string>{"CLIPBOARD_FORMAT_TEXT"});
}

// The display window itself, activated by the X server's focus.
TEST_F(SessionClipboardTest, ADisplayWindowTakingTheFocusOffersWhatWasCopiedMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(Connect(/*displayWindows=*/true));
    QWidget elsewhere;
    elsewhere.resize(100, 100);
    elsewhere.show();
    // The focus goes to another window first, so that giving it to the display below is a real
    // change of the active window and raises its activation.
    ASSERT_TRUE(Focus(elsewhere));
    ASSERT_TRUE(CopyWithXsel("copied elsewhere"));

    // The cast is unchecked and holds because Connect() was asked for display windows; with the
    // fakes it would be wrong.
    RDWindowQt& display = *static_cast<DisplaySessionWindow*>(controller_->windows().front())->window();
    ASSERT_TRUE(Focus(display));
    ASSERT_TRUE(WaitOnGui([&] { return CountLogged("Local Clipboard available: 1") == 1; }));
    EXPECT_EQ(LastOffer(), std::vector<std::string>{"CLIPBOARD_FORMAT_TEXT"});
}

}  // namespace
}  // namespace vopa
