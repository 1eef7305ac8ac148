// Opening computers from the main window, with the real session layer: a
// direct Corran host on 127.0.0.1 (or a port that never answers), the fake
// Connect service to sign in with, and a recording stand-in for the Remote
// Desktop client. Runs on an X server of its own with openbox, so that
// minimising, raising and activation are a window manager's.

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/temp_settings_folders.h"
#include "connect/service_endpoints.h"
#include "connect/testing/fake_connect_service.h"
#include "contacts/connect_tokens.h"
#include "contacts/contact_keys.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "contacts/server_contact_list.h"
#include "contacts/signed_in_account.h"
#include "media/allocated_memory_backed_frame.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "session/controller/rd_controller.h"
#include "session/controller/session_window.h"
#include "session/rd_session.h"
#include "session/testing/test_host_launcher.h"
#include "ui/display/menu_bar_height_hint.h"
#include "ui/display/rd_window_qt.h"
#include "ui/settings/server_settings_window.h"
#include "ui/shell/main_window.h"
#include "ui/shell/product_web_site.h"
#include "ui/shell/rdp_client_launcher.h"
#include "ui/shell/same_name_question.h"
#include "ui/shell/testing/answer_message_box.h"
#include "ui/shell/testing/popup_watch.h"
#include "ui/shell/testing/silent_port.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

namespace keys = contact_keys;
using platform::testing::ScopedEnvironment;
using platform::testing::ScopedTempDir;

// Notes what the main window asks of the Remote Desktop client.
class RecordingRdpClients : public RdpClientLauncher {
public:
    // Writes into a list that belongs to the fixture. The window owns this object, so the list has
    // to outlive the window: rdpCalls_ is declared before window_ and goes after it.
    explicit RecordingRdpClients(std::vector<std::string>& calls) : calls_(calls) {}
    bool IsSessionRunning(const std::shared_ptr<ServerContact>& contact) override {
        return running == contact->GetDisplayName();
    }
    void LaunchContact(const std::shared_ptr<ServerContact>& contact) override {
        calls_.push_back("launch " + contact->GetDisplayName());
    }
    void TerminateSession(const std::shared_ptr<ServerContact>& contact) override {
        calls_.push_back("terminate " + contact->GetDisplayName());
    }

    std::string running;

private:
    std::vector<std::string>& calls_;
};

std::vector<RDWindowQt*> ShownDisplayWindows() {
    // Qt gives the top-level widgets in no set order, so callers that need a certain one of
    // several windows compare titles. Hidden windows are left out, which makes an empty result
    // mean that no display is on the screen.
    std::vector<RDWindowQt*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<RDWindowQt*>(widget);
        if (window && window->isVisible()) shown.push_back(window);
    }
    return shown;
}

// The members depend on one another in their order of declaration: the data folder exists before
// XDG_DATA_HOME names it, the service before SSL_CERT_FILE points at its CA file, and window_
// comes last. A test adds its computers, opens the window, which reads them, and signs in only
// where the way of opening demands it.
class MainWindowLaunchTest : public ::testing::Test {
protected:
    MainWindowLaunchTest() {
        // One settings folder serves the tests of the whole process: the pointer is static and
        // never freed. What one test stores the next would see, so the accounts are emptied here;
        // otherwise a test could start with the account left by SignIn().
        static testing::TempSettingsFolders* const folders = new testing::TempSettingsFolders;
        (void)folders;
        Preferences::Instance().SetAuthTokens(ConnectTokens());
        // This X server has no OpenGL.
        Preferences::Instance().SetDword("ShouldUseSoftwareRenderer", 1);
    }
    ~MainWindowLaunchTest() override {
        // The window goes first, while the host, the service and the replaced endpoints are still
        // there for its sessions to end against.
        window_.reset();
        ProcessServiceEndpoints() = savedEndpoints_;
    }

    MainWindow& Open() {
        auto rdp = std::make_unique<RecordingRdpClients>(rdpCalls_);
        // Taken before the move into the window. The pointer holds as long as that window does, so
        // rdp() is valid only after Open().
        rdp_ = rdp.get();
        window_ = std::make_unique<MainWindow>(std::move(rdp));
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        return *window_;
    }
    RecordingRdpClients& rdp() { return *rdp_; }

    // A computer file in the data folder, read by the next window.
    std::string AddComputer(const std::string& name, int32_t protocol, uint16_t port = 0,
                            const std::string& machineId = "") {
        // Must run before Open(): the record is written through a list of its own that ends with
        // this call, and the file is what remains. The window makes its own record from it, which
        // Computer() finds by the returned id. The default port 0 serves computers to which no
        // test connects directly.
        std::filesystem::create_directories(ServersFolder());
        ServerContactList list;
        list.SetFolder(ServersFolder());
        std::shared_ptr<ServerContact> contact = CreateServerContact(protocol);
        contact->SetDisplayName(name);
        contact->SetString(keys::kSorvelId, machineId);
        contact->SetTcpHostName("127.0.0.1");
        contact->SetTcpPort(port);
        contact->SetInt(keys::kAudioPlaybackCode, audio_playback::kNone);
        // The test host's picture keeps its size: no layout of the windows is asked.
        contact->SetBool(keys::kChangeResolution, false);
        list.AddContact(contact);
        list.SaveContact(contact->GetUniqueId());
        return contact->GetUniqueId();
    }
    std::shared_ptr<ServerContact> Computer(const std::string& id) { return window_->computers().GetServerContact(id); }
    std::string ServersFolder() const { return data_.path() + "/Vopa Desktop/Client/Servers"; }

    // Signs the window on to the fake Connect service as a viewer.
    bool SignIn() {
        // Port 0 means that the service did not start, which fails the test early instead of after
        // the wait below.
        if (service_.port() == 0) return false;
        ProcessServiceEndpoints().serviceAddr = service_.address();
        ConnectTokens tokens;
        SignedInAccount account;
        account.email = "viewer@example.com";
        account.token = "token";
        tokens.AddOrReplace(account);
        Preferences::Instance().SetAuthTokens(tokens);
        // The open window's client gets the tokens directly, beside the stored preferences, and
        // before it signs on with them. Signing on needs the event loop, so the state is polled
        // for up to 15 seconds; 0 is signed in.
        window_->connectWrapper().connect().UpdateAuthTokens(tokens);
        window_->connectWrapper().connect().SignOn();
        return testing::ProcessEventsUntil([&] { return window_->SignInState() == 0; }, std::chrono::seconds(15));
    }

    // A direct host whose certificate the service's test CA signed.
    uint16_t StartHost() {
        // The folder of the CA file that SSL_CERT_FILE names. The host takes its certificate from
        // there, so the client accepts it.
        const std::string certificates = std::filesystem::path(service_.caFile()).parent_path();
        // Port 0 lets the system pick a free one, which the host reports after "lan_port ".
        // Callers take a result of 0 as a failed start.
        return hosts_.Start({"/usr/bin/python3", "-m", "test_host", "--lan-port", "0", "--cert-dir", certificates},
                            "lan_port ");
    }

    QPoint TileCentre(int row) {
        auto* view = window_->findChild<QListView*>("serverListIconView");
        return view->viewport()->mapToGlobal(view->visualRect(view->model()->index(row, 0)).center());
    }
    static bool DoubleClick(const QPoint& at) {
        // Real clicks through the X server, 80 ms apart so that Qt joins them to a double click.
        // True means just that xdotool ran: the caller has to process events before the clicks
        // take effect.
        const auto done = platform::testing::RunProgram({"xdotool", "mousemove", "--sync", std::to_string(at.x()),
                                                         std::to_string(at.y()), "click", "--repeat", "2",
                                                         "--delay", "80", "1"});
        return done && done->exitCode == 0;
    }
    // Whether xdotool finds a visible window of that title within ten seconds;
    // Qt handles no events meanwhile.
    static bool XdotoolSeesWindow(const std::string& title) {
        // The title is anchored as a pattern, so "Bravo" does not match a longer title; characters
        // with a meaning in patterns would act as such. Since Qt stands still meanwhile, the
        // window has to be exposed before the call.
        const auto found = platform::testing::RunProgram(
            {"timeout", "10", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
        return found && found->exitCode == 0 && !found->output.empty();
    }
    static unsigned long ActiveXWindow() {
        const auto active = platform::testing::RunProgram({"xdotool", "getactivewindow"});
        return active && active->exitCode == 0 ? std::stoul(active->output) : 0;
    }

    const ScopedTempDir data_;
    const ScopedEnvironment dataHome_{"XDG_DATA_HOME", data_.path()};
    const ScopedEnvironment pythonPath_{"PYTHONPATH", VOPA_SOURCE_DIR "/testing/peers"};
    const ScopedEnvironment noBytecode_{"PYTHONDONTWRITEBYTECODE", "1"};
    testing::FakeConnectService service_{std::vector<testing::FakeConnectService::Device>{{"viewer", "token"}}};
    const ScopedEnvironment trust_{"SSL_CERT_FILE", service_.caFile()};
    const ServiceEndpoints savedEndpoints_ = ProcessServiceEndpoints();
    testing::TestHostLauncher hosts_;
    std::vector<std::string> rdpCalls_;
    RecordingRdpClients* rdp_ = nullptr;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowLaunchTest, VncShowsTheNoticeEvenWhileSignedOutAndStartsNothing) {
    const std::string id = AddComputer("Old Mac", protocol_type::kVnc);
    MainWindow& window = Open();
    std::vector<QMessageBox*> boxes;
    // Two rounds, to compare the addresses of the boxes afterwards: the window keeps one notice
    // and shows it again. Nothing has signed in, so the notice also has to come before the sign-in
    // check.
    for (int time = 0; time < 2; ++time) {
        testing::AnswerNextMessageBox([&](QMessageBox& box) {
            boxes.push_back(&box);
            EXPECT_EQ(box.windowTitle(), "VNC is not supported");
            EXPECT_EQ(box.text(), QString("Please use Corran to connect to your remote machines.<br /><a "
                                          "href='%1/redir/corraninfo'>More details...</a>")
                                      .arg(kProductWebSite));
            EXPECT_EQ(box.textFormat(), Qt::RichText);
            EXPECT_EQ(box.parentWidget(), &window);
            box.reject();
        });
        window.ConnectToContact(Computer(id));
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], boxes[1]);
    EXPECT_TRUE(window.controllers().empty());
    EXPECT_TRUE(ShownDisplayWindows().empty());
}

TEST_F(MainWindowLaunchTest, SignedOutEveryOtherComputerStartsTheSignIn) {
    const std::string direct = AddComputer("Direct", protocol_type::kCorran, 1);
    const std::string rdp = AddComputer("Desk", protocol_type::kRdp);
    MainWindow& window = Open();
    ASSERT_EQ(window.SignInState(), 1);
    for (const std::string& id : {direct, rdp}) {
        window.ConnectToContact(Computer(id));
        QDialog* signIn = window.findChild<QDialog*>("oauthlogin");
        ASSERT_NE(signIn, nullptr);
        EXPECT_TRUE(signIn->isVisible());
        signIn->hide();
    }
    EXPECT_TRUE(window.controllers().empty());
    EXPECT_TRUE(rdpCalls_.empty());
}

TEST_F(MainWindowLaunchTest, TheSameNameQuestionShowsTheNameAsTypedAndOnlyYesLaunches) {
    const testing::SilentPort host;
    const std::string name = "<img src=x><b>Office</b>";
    const std::string first = AddComputer(name, protocol_type::kCorran, host.port(), "a1b2-c3d4-e5f6-0718");
    // The same name with another machine id: the question counts two machines, as the 2 in the
    // expected text says.
    AddComputer(name, protocol_type::kCorran, host.port(), "ffff-0000");
    MainWindow& window = Open();
    // Cancel comes first, while the list of controllers is still empty, so one controller at the
    // end is the work of Yes alone.
    for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Yes}) {
        testing::AnswerNextMessageBox([&](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), "Different Computers With Same Name");
            EXPECT_EQ(box.text(), SameNameQuestionText(2, *Computer(first)));
            EXPECT_NE(box.text().indexOf(QString::fromStdString(name)), -1);
            EXPECT_EQ(box.textFormat(), Qt::PlainText);
            EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::Cancel);
            EXPECT_EQ(box.defaultButton(), nullptr);
            box.button(answer)->click();
        });
        // Called directly, because ConnectToContact() would stop at the sign-in while signed out.
        window.ConfirmAndLaunchContact(Computer(first));
        if (answer == QMessageBox::Cancel) {
            EXPECT_TRUE(window.controllers().empty());
            EXPECT_TRUE(ShownDisplayWindows().empty());
        }
    }
    ASSERT_EQ(window.controllers().size(), 1u);
    EXPECT_EQ(window.controllers().front()->GetContact(), Computer(first));
}

TEST_F(MainWindowLaunchTest, ALaunchListsItsControllerWhoseWindowAppearsAndGoesWithItOnce) {
    const testing::SilentPort host;
    const std::string ids[] = {AddComputer("Alpha", protocol_type::kCorran, host.port()),
                               AddComputer("Bravo", protocol_type::kCorran, host.port()),
                               AddComputer("Charlie", protocol_type::kCorran, host.port())};
    MainWindow& window = Open();
    for (const std::string& id : ids) window.LaunchContact(Computer(id));
    ASSERT_EQ(window.controllers().size(), 3u);
    for (RDWindowQt* shown : ShownDisplayWindows()) ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    EXPECT_TRUE(XdotoolSeesWindow("Bravo"));
    // Index 1 is Bravo, launched second. The copy keeps the controller alive after the window has
    // dropped it, for the second report below.
    const std::shared_ptr<RDController> bravo = window.controllers()[1];
    EXPECT_EQ(window.FindSessionController(*Computer(ids[1])), bravo);
    // Found by the very record, not by its UniqueId.
    EXPECT_EQ(window.FindSessionController(ServerContact(ids[1])), nullptr);
    // Set while the session is still connecting; it has to be 0 again once the controller has
    // gone, as the last check shows.
    EXPECT_NE(Computer(ids[1])->GetInt(keys::kServerConnectionStatusNonPersisted), 0);

    ASSERT_EQ(bravo->windows().size(), 1u);
    // The loop runs over a copy of the window list, so closing one does not disturb it. Closing
    // the window ends the session, and the controller leaves the list while events are processed
    // below.
    for (RDWindowQt* shown : ShownDisplayWindows()) {
        if (shown->windowTitle() == "Bravo") shown->close();
    }
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return window.controllers().size() == 2; }));
    // A late second report of the same controller changes nothing.
    bravo->Closed();
    QTest::qWait(50);
    ASSERT_EQ(window.controllers().size(), 2u);
    EXPECT_EQ(window.controllers()[0]->GetContact(), Computer(ids[0]));
    EXPECT_EQ(window.controllers()[1]->GetContact(), Computer(ids[2]));
    EXPECT_EQ(window.FindSessionController(*Computer(ids[1])), nullptr);
    EXPECT_EQ(Computer(ids[1])->GetInt(keys::kServerConnectionStatusNonPersisted), 0);
}

TEST_F(MainWindowLaunchTest, DisconnectEndsAnRdpClientOrClosesTheSessionsWindows) {
    const testing::SilentPort host;
    const std::string desk = AddComputer("Desk", protocol_type::kRdp);
    const std::string office = AddComputer("Office", protocol_type::kCorran, host.port());
    MainWindow& window = Open();
    // LaunchContact() asks for no sign-in. The RDP computer goes to the recorder and gets no
    // controller, the Corran one gets a controller and no entry there.
    window.LaunchContact(Computer(desk));
    window.LaunchContact(Computer(office));
    EXPECT_EQ(rdpCalls_, std::vector<std::string>{"launch Desk"});
    ASSERT_EQ(window.controllers().size(), 1u);
    ASSERT_TRUE(testing::ProcessEventsUntil([] { return ShownDisplayWindows().size() == 1; }));

    window.DisconnectContact(Computer(desk));
    EXPECT_EQ(rdpCalls_, (std::vector<std::string>{"launch Desk", "terminate Desk"}));
    EXPECT_EQ(window.controllers().size(), 1u);
    window.DisconnectContact(Computer(office));
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] { return window.controllers().empty() && ShownDisplayWindows().empty(); }));
}

TEST_F(MainWindowLaunchTest, ConnectOpensTheSelectedComputersInSelectionOrder) {
    for (const char* name : {"Alpha", "Bravo", "Charlie"}) AddComputer(name, protocol_type::kRdp);
    MainWindow& window = Open();
    // Needed because the menu entry opens computers the checked way, which signed out would end in
    // the sign-in dialog.
    ASSERT_TRUE(SignIn()) << "the fake Connect service";
    auto* view = window.findChild<QListView*>("serverListIconView");
    for (int row : {2, 0, 1}) {
        view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select);
    }
    rdp().running = "Bravo";
    window.on_connectMenuItemClicked();
    std::vector<std::string> expected;
    // Taken from SelectedContacts(), so the test holds that opening follows that order, whatever
    // it is. The count of three then makes sure that the order was not compared over an incomplete
    // list.
    for (const auto& contact : window.SelectedContacts()) expected.push_back("launch " + contact->GetDisplayName());
    EXPECT_EQ(rdpCalls_, expected);
    EXPECT_EQ(rdpCalls_.size(), 3u);
}

TEST_F(MainWindowLaunchTest, ADoubleClickOpensTheHostsPictureAndLaterBringsBackTheMinimisedWindow) {
    const uint16_t port = StartHost();
    ASSERT_NE(port, 0);
    AddComputer("Test PC", protocol_type::kCorran, port);
    MainWindow& window = Open();
    ASSERT_TRUE(SignIn()) << "the fake Connect service";
    ASSERT_TRUE(DoubleClick(TileCentre(0)));
    ASSERT_TRUE(testing::ProcessEventsUntil([] { return ShownDisplayWindows().size() == 1; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ShownDisplayWindows().front()));
    ASSERT_TRUE(XdotoolSeesWindow("Test PC"));
    ASSERT_EQ(window.controllers().size(), 1u);
    const std::shared_ptr<RDController> controller = window.controllers().front();
    ASSERT_TRUE(testing::ProcessEventsUntil(
        [&] { return controller->GetContact()->GetInt(keys::kServerConnectionStatusNonPersisted) == 3; },
        std::chrono::seconds(20)));
    std::vector<RDWindowQt*> shown = ShownDisplayWindows();
    ASSERT_EQ(shown.size(), 1u);
    RDWindowQt& display = *shown.front();
    // The host's picture replaces the spinner once it has come.
    ASSERT_TRUE(testing::ProcessEventsUntil(
        [&] {
            // Both are needed: the storage is null before the first frame, and the label may still
            // be showing just after it. A missing label counts as not ready.
            const QLabel* status = display.findChild<QLabel*>("statusLabel");
            return controller->lastFrame().storage() != nullptr && status && !status->isVisible();
        },
        std::chrono::seconds(20)));
    // The first picture places the window with an animated move, the picture
    // hidden until the move has settled.
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return display.centralWidget()->isVisible(); }));
    QTest::qWait(200);
    // Taken from the X screen by window id, so it holds what is really displayed and not what the
    // widget would paint.
    const QImage screenshot = QGuiApplication::primaryScreen()->grabWindow(display.winId()).toImage();
    screenshot.save(QString::fromStdString(::testing::TempDir()) + "double_clicked_session.png");
    // The host's colour bars: red, green and blue across the middle.
    const auto hasBar = [&](auto isBar) {
        // Walks along the middle row until one pixel fits. The limits allow for impure colours:
        // (230, 40, 30) counts as red, while white fails because its green and blue are not below
        // 60.
        for (int x = 0; x < screenshot.width(); ++x) {
            if (isBar(QColor(screenshot.pixel(x, screenshot.height() / 2)))) return true;
        }
        return false;
    };
    EXPECT_TRUE(hasBar([](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }));
    EXPECT_TRUE(hasBar([](QColor c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; }));
    EXPECT_TRUE(hasBar([](QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }));

    display.showMinimized();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return display.isMinimized(); }));
    // The main window has to be active and the display minimised before the second double click,
    // or the last checks would hold without anything having been brought back.
    window.activateWindow();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return window.isActiveWindow(); }));
    ASSERT_TRUE(DoubleClick(TileCentre(0)));
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return !display.isMinimized() && display.isActiveWindow(); }));
    EXPECT_EQ(ActiveXWindow(), display.winId());
    EXPECT_EQ(window.controllers().size(), 1u);
    EXPECT_EQ(ShownDisplayWindows().size(), 1u);
}

TEST_F(MainWindowLaunchTest, FramesFromAnotherThreadOnlyRaiseTheSignal) {
    const testing::SilentPort host;
    const std::string id = AddComputer("Office", protocol_type::kCorran, host.port());
    MainWindow& window = Open();
    window.LaunchContact(Computer(id));
    ASSERT_EQ(window.controllers().size(), 1u);
    std::atomic<int> raised{0};
    // The slot runs on the thread that raises the signal, hence the atomic counter: the 1000 are
    // all counted after join(), with no event processed in between.
    const signals::connection counting = window.SessionFrameArrived.connect([&] { ++raised; });
    const BitmapBuffer frame(AllocatedMemoryBackedFrame::Create(PixelFormat::k32BitRGBA, {64, 48}, {}));
    RDClientEvents& events = *window.controllers().front()->GetSession()->events();
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) events.frameOnPump(frame);
    });
    worker.join();
    counting.disconnect();
    EXPECT_EQ(raised.load(), 1000);
    // Only the controller kept a frame: once it has gone, none is left.
    window.DisconnectContact(Computer(id));
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return window.controllers().empty(); }));
    // The one owner left is frame itself, so a higher count would mean that something still holds
    // the picture after the session's end.
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return frame.storage().use_count() == 1; }));
}

TEST_F(MainWindowLaunchTest, EveryShowRecordsTheMenuBarHeight) {
    MenuBarHeightHint::Set(0);
    MainWindow& window = Open();
    const QRect bar = window.menuBar()->geometry();
    EXPECT_GT(MenuBarHeightHint::Get(), 0);
    // QRect's bottom is the last row inside it: a bar from 0 to 21 is 22 high, hence the + 1.
    EXPECT_EQ(MenuBarHeightHint::Get(), bar.bottom() - bar.top() + 1);
    window.hide();
    // A second show has to record again; a height written at the first show alone would leave the
    // 0 standing. It is read straight after show(), so it has to be set within that call.
    MenuBarHeightHint::Set(0);
    window.show();
    EXPECT_EQ(MenuBarHeightHint::Get(), bar.height());
}

TEST_F(MainWindowLaunchTest, ALinkGoesThroughTheChainWithoutJoiningTheList) {
    MainWindow& window = Open();
    int notices = 0;
    testing::AnswerNextMessageBox([&](QMessageBox& box) {
        ++notices;
        box.reject();
    });
    // VNC ends the chain at the notice, so the link can be followed without a host or a sign-in.
    // The second request is no "vopa" link and raises no notice.
    window.OnOpenRequest("vopa://127.0.0.1:1/?protocol=vnc");
    window.OnOpenRequest("https://127.0.0.1:1/");
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(window.computers().GetAllServerContacts().empty());
    EXPECT_FALSE(std::filesystem::exists(ServersFolder()) && !std::filesystem::is_empty(ServersFolder()));
}

TEST_F(MainWindowLaunchTest, ExitClosesEverySessionInComputerOrderBeforeTheWindow) {
    const testing::SilentPort host;
    std::vector<std::string> ids;
    for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta"}) {
        ids.push_back(AddComputer(name, protocol_type::kCorran, host.port()));
    }
    MainWindow& window = Open();
    // Sessions join the list in the order they opened, not the computers'.
    for (const char* name : {"Delta", "Bravo", "Alpha"}) {
        for (const std::string& id : ids) {
            // Opens Delta, Bravo and Alpha in this order; Charlie stays without a session and must
            // not turn up among the closed ones.
            if (Computer(id)->GetDisplayName() == name) window.LaunchContact(Computer(id));
        }
    }
    ASSERT_TRUE(testing::ProcessEventsUntil([] { return ShownDisplayWindows().size() == 3; }));
    std::vector<std::string> closed;
    std::vector<std::string> expected;
    for (const auto& contact : window.computers().GetAllServerContacts()) {
        if (window.FindSessionController(*contact)) expected.push_back(contact->GetDisplayName() + " before");
    }
    std::vector<signals::connection> watching;
    for (RDWindowQt* shown : ShownDisplayWindows()) {
        // The title is copied now, and the main window's visibility is read at the moment of
        // closing, so each entry tells whether the session went before the main window.
        watching.push_back(shown->WindowClosed.connect([&closed, &window, title = shown->windowTitle().toStdString()] {
            closed.push_back(title + (window.isVisible() ? " before" : " after"));
        }));
    }
    window.on_actionExit_triggered();
    // Compared without a wait: the windows close within the Exit call, while their controllers may
    // leave the list later in the event loop.
    EXPECT_EQ(closed, expected);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return window.controllers().empty(); }));
}

TEST_F(MainWindowLaunchTest, ATileShowsTheLiveSessionsPictureWithoutACopy) {
    const uint16_t port = StartHost();
    ASSERT_NE(port, 0);
    const std::string id = AddComputer("Test PC", protocol_type::kCorran, port);
    MainWindow& window = Open();
    auto* view = window.findChild<QListView*>("serverListIconView");
    const QModelIndex tile = view->model()->index(0, 0);
    EXPECT_EQ(window.FrameAtIndex(tile).storage(), nullptr);
    const QImage before = view->viewport()->grab().toImage();
    window.LaunchContact(Computer(id));
    ASSERT_EQ(window.controllers().size(), 1u);
    const std::shared_ptr<RDController> controller = window.controllers().front();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return controller->lastFrame().storage() != nullptr; },
                                            std::chrono::seconds(20)));
    // The same storage pointer, not equal pixels, proves that no copy was made.
    EXPECT_EQ(window.FrameAtIndex(tile).storage(), controller->lastFrame().storage());
    EXPECT_EQ(window.FrameAtIndex(QModelIndex()).storage(), nullptr);
    // The debounced repaint draws the picture into the tile.
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return view->viewport()->grab().toImage() != before; },
                                            std::chrono::seconds(5)));
}

// Edit and Ask to Share kept the states of the last menu, so their shortcuts
// acted on a later selection. Keys need the active window: this X server is
// the test's own.
TEST_F(MainWindowLaunchTest, EditAndAskToShareFollowTheSelectionAlsoByShortcut) {
    const std::string corran = AddComputer("Alpha", protocol_type::kCorran);
    const std::string rdp = AddComputer("Bravo", protocol_type::kRdp);
    MainWindow& window = Open();
    // RDP and connected: with this selection neither asking to share nor editing is possible,
    // whereas both are for Alpha.
    Computer(rdp)->SetInt(keys::kServerConnectionStatusNonPersisted, 3);
    auto* icons = window.findChild<QListView*>("serverListIconView");
    const auto select = [&](const QString& name) {
        const QModelIndexList rows = icons->model()->match(icons->model()->index(0, 0), Qt::DisplayRole, name);
        // Inside a lambda ASSERT_EQ leaves just the lambda: on a failure the test goes on with the
        // earlier selection.
        ASSERT_EQ(rows.size(), 1);
        icons->selectionModel()->select(rows.front(), QItemSelectionModel::ClearAndSelect);
    };
    // Until the window manager has settled on it, after a dialog went away.
    const auto activate = [&] {
        // The activation is asked for again on every round, 50 ms apart, as the window manager may
        // drop a request while focus is still moving.
        return testing::ProcessEventsUntil([&] {
            if (window.isActiveWindow()) return true;
            window.activateWindow();
            QTest::qWait(50);
            return false;
        });
    };
    const auto settingsShown = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<ServerSettingsWindow*>(widget) && widget->isVisible()) return true;
        }
        return false;
    };
    ASSERT_TRUE(activate());
    select("Alpha");
    testing::PopupWatch menu;
    // Opening the menu over Alpha enables both actions. Bravo is then selected without a menu, so
    // the shortcuts show whether the states follow the selection by themselves.
    window.on_serverListIconView_customContextMenuRequested(QPoint(10, 10));
    ASSERT_EQ(menu.seen, 1);
    select("Bravo");
    QTest::keyClick(icons, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(icons, Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(Computer(rdp)->GetBool(keys::kUseInteractiveAuthNonPersisted));
    EXPECT_FALSE(settingsShown());
    QDialog* signIn = window.findChild<QDialog*>("oauthlogin");
    ASSERT_NE(signIn, nullptr);
    EXPECT_FALSE(signIn->isVisible());

    select("Alpha");
    QTest::keyClick(icons, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(Computer(corran)->GetBool(keys::kUseInteractiveAuthNonPersisted));
    // Signed out, opening it starts the sign-in.
    EXPECT_TRUE(signIn->isVisible());
    signIn->findChild<QPushButton*>("cancelButton")->click();
    EXPECT_FALSE(signIn->isVisible());
    // The changed record's row was replaced: the selection kept its place, not its computer.
    select("Alpha");
    ASSERT_TRUE(activate());
    QTest::keyClick(icons, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(settingsShown());
}

}  // namespace
}  // namespace vopa
