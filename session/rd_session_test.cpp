// A session of one computer record as the application runs it, against the
// aiortc test host on 127.0.0.1: direct over TLS with the host's certificate
// trusted on first use, and through the fake Connect service.

#include "session/rd_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/logging/logger.h"
#include "base/streams/base64.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "base/testing/temp_settings_folders.h"
#include "connect/wrapper/testing/signed_in_viewer.h"
#include "contacts/contact_keys.h"
#include "contacts/input_profile_helper.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "peer/testing/der_identity.h"
#include "platform/testing/json_line_client.h"
#include "platform/testing/line_process.h"
#include "platform/testing/private_pulse_audio.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/sox_measure.h"
#include "platform/testing/wait_for.h"
#include "protocol/corran/rtc_protocol.h"
#include "session/host_certificate_pins.h"
#include "session/testing/session_watch.h"
#include "session/testing/test_host_launcher.h"
#include "transport/lan/local_peer_transport_factory.h"

// RtAudio's PulseAudio device probe leaves a few timer events of libpulse's
// main loop behind, once per probe.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }

namespace vopa {
namespace {

using namespace std::chrono_literals;
using platform::testing::ScopedEnvironment;
using platform::testing::ScopedTempDir;
using Status = RDSession::SessionControl::Status;
namespace keys = contact_keys;

// What the session handed its Corran clients, across its restarts.
struct Handed {
    // The defaulted equality lets a test compare a whole key sequence in one expectation.
    struct Key {
        uint32_t code;
        uint32_t action;
        friend bool operator==(const Key&, const Key&) = default;
    };
    // Returns a copy made under the lock, so a test can compare it while further sends may still
    // be recorded.
    std::vector<Key> Keys() const {
        std::lock_guard lock(mutex);
        return keys;
    }
    std::vector<std::string> Captured() const {
        std::lock_guard lock(mutex);
        return captured;
    }
    // Guards the three records below; mutable so that the const readers can take it.
    mutable std::mutex mutex;
    std::vector<Key> keys;
    std::vector<std::string> captured;
    // A count is enough here: positions and button states are not kept.
    size_t mouseEvents = 0;
};

// The Corran client, with the sends the session makes recorded.
class RecordingProtocol : public RTCProtocol {
public:
    // The record is shared, not owned alone, so it outlives this client and gathers what later
    // clients of the same fixture are handed.
    RecordingProtocol(const std::shared_ptr<LogComponent>& log, std::shared_ptr<Handed> handed)
        : RTCProtocol(log), handed_(std::move(handed)) {}
    // Records instead of sending: the base class is not called, so the host gets no key from these
    // tests.
    void SendKey(uint32_t code, uint32_t action) override {
        std::lock_guard lock(handed_->mutex);
        handed_->keys.push_back({code, action});
    }
    void SetCapturedDisplay(const std::string& id) override {
        std::lock_guard lock(handed_->mutex);
        handed_->captured.push_back(id);
    }
    void SendMouseEvent(const double[2], uint32_t) override {
        std::lock_guard lock(handed_->mutex);
        ++handed_->mouseEvents;
    }
    // The session sends with the pen detail, which the Corran client takes itself.
    void SendMouseEvent(const double position[2], uint32_t state, const RDDirectionalInfo&) override {
        // Goes to the two-argument override above, so an event counts once whichever overload the
        // session calls.
        SendMouseEvent(position, state);
    }

private:
    const std::shared_ptr<Handed> handed_;
};

// Runs one session against real host processes while the GUI thread is played by hand. A test
// starts a host, describes it in a computer record and passes that to MakeSession; Streams and
// WaitOnGui then pump gui_ until the session gets where it should. What the session did can be
// read from statuses_, handed_ and the captured log.
class RDSessionTest : public ::testing::Test {
protected:
    RDSessionTest() {
        logger_->SetSinks({sink_});
        // The tests count the session's log lines, so its components have to log down to debug
        // level.
        logger_->SetLevelRules({Logger::LevelRule("rdsess.*", "debug")});
        const testing::DerIdentity identity = testing::MakeDerIdentity();
        // A certificate and key made for this test, set before a session exists that could connect
        // with them.
        GetLocalPeerTransportFactory().SetIdentity(identity.certificate, identity.key);
        profiles_.RunStartUpSequence();
    }
    void TearDown() override {
        // The session goes first, while the hosts, the GUI runner and a derived fixture's members
        // still exist. Leaving it to the member destructors would be too late for the last of
        // these, which are destroyed before the members of this class.
        session_.reset();
        hosts_.StopAll();
        // The session's log and the hosts' output are long, so a passing test prints neither.
        if (!HasFailure()) return;
        for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
        for (const auto& line : hosts_.lines()) std::cerr << "host: " << line << "\n";
    }

    uint16_t StartDirectHost(const ScopedTempDir& certificates, const std::vector<std::string>& options = {}) {
        return hosts_.StartDirect(certificates, options);
    }

    // A record for a host on this machine with playback off; the sound test turns it on again. The
    // connection type stays unset, which one test relies on.
    std::shared_ptr<ServerContact> DirectComputer(uint16_t port) {
        std::shared_ptr<ServerContact> computer = CreateServerContact(2);
        computer->SetTcpHostName("127.0.0.1");
        computer->SetTcpPort(port);
        computer->SetInt(keys::kAudioPlaybackCode, audio_playback::kNone);
        return computer;
    }
    // The two Connect pointers stay null for a direct computer; the cloud tests pass those of
    // their viewer's wrapper. Calling this a second time replaces the session.
    void MakeSession(std::shared_ptr<ServerContact> computer, ConnectInterface* connect = nullptr,
                     PeerConnectionsServer* server = nullptr) {
        RDSession::Dependencies dependencies;
        dependencies.profiles = &profiles_;
        dependencies.preferences = &preferences_;
        // The factory holds its own share of the record, so every client it makes writes into the
        // same one, also after a restart.
        dependencies.makeProtocol = [handed = handed_](const std::shared_ptr<LogComponent>& log) {
            return std::make_unique<RecordingProtocol>(log, handed);
        };
        session_ = std::make_unique<RDSession>(logger_->GetComponent("test"), &gui_, std::move(computer), connect,
                                               server, std::move(dependencies));
        const std::shared_ptr<RDSession::SessionControl> control = session_->GetSessionControl();
        // Subscribed before the start, so that the change to connecting is caught. The list is not
        // cleared between runs: its front stays the first change of the first run.
        control->status.changed.connect([this](Status status) { statuses_.push_back(status); });
        watch_.Follow(*session_);
    }

    // Work posted to gui_ runs when the test pumps it, so waiting for a status or a report has to
    // go through here; a plain sleep would leave the queue untouched.
    bool WaitOnGui(const std::function<bool()>& done) { return watch_.WaitOnGui(done); }
    Status status() const { return watch_.status(); }
    bool Streams() { return watch_.Streams(); }
    // Nothing here empties the sink, so a count covers the whole test so far, earlier runs of the
    // session included.
    size_t CountLogged(const std::string& text) const { return vopa::testing::CountLogged(*sink_, text); }

    // Where python3 -m test_host finds its module. As a member it is set before a test can launch
    // a host.
    ScopedEnvironment pythonPath_{"PYTHONPATH", VOPA_SOURCE_DIR "/testing/peers"};
    // Keeps Python from leaving __pycache__ folders in the source tree.
    ScopedEnvironment noBytecode_{"PYTHONDONTWRITEBYTECODE", "1"};
    // Declared before preferences_, so the temporary folders are in place when Preferences is
    // constructed.
    testing::TempSettingsFolders folders_;
    Preferences preferences_;
    InputProfileHelper profiles_{preferences_};
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<vopa::testing::CaptureSink> sink_ = std::make_shared<vopa::testing::CaptureSink>();
    vopa::testing::ManualClock clock_;
    vopa::testing::ManualThreadRunner gui_{clock_};
    vopa::testing::SessionWatch watch_{gui_};
    std::shared_ptr<Handed> handed_ = std::make_shared<Handed>();
    vopa::testing::TestHostLauncher hosts_;
    std::vector<Status> statuses_;
    // Declared after everything it is given pointers to, so it would also be destroyed before
    // them.
    std::unique_ptr<RDSession> session_;
};

TEST_F(RDSessionTest, ADirectSessionStreamsStopsAndStreamsAgain) {
    ScopedTempDir certificates;
    // OpenSSL takes its trusted authorities from the file this variable names. The path is set
    // first; the host started next is handed the same folder for its certificates.
    ScopedEnvironment trust{"SSL_CERT_FILE", certificates.Child("ca.pem")};
    const uint16_t port = StartDirectHost(certificates);
    std::shared_ptr<ServerContact> computer = DirectComputer(port);
    computer->SetInt(keys::kConnectionTypeCode, 0);
    MakeSession(computer);

    session_->StartSession();
    ASSERT_TRUE(Streams()) << "the host's pictures";
    // One change to connecting and at least one more after it.
    ASSERT_GE(statuses_.size(), 2u);
    EXPECT_EQ(statuses_.front(), Status::kConnecting);

    EXPECT_NE(session_->menuModel(), nullptr);
    // The report is made by hand, as the connection itself stays up.
    session_->OnSessionStateChanged(kSessionReconnecting);
    EXPECT_EQ(status(), Status::kConnected) << "a reconnecting report leaves the status";

    session_->StopSession();
    // Holds as soon as StopSession returns, without a turn of gui_: the status is put back within
    // the call.
    EXPECT_EQ(status(), Status::kNotStarted);
    EXPECT_EQ(session_->menuModel(), nullptr);
    EXPECT_EQ(session_->protocol(), nullptr);
    // What the stopped run still had queued does not move the status.
    for (int i = 0; i < 10; ++i) gui_.RunPending();
    EXPECT_EQ(status(), Status::kNotStarted);

    // The same session object runs again, with no new record or dependencies.
    session_->StartSession();
    EXPECT_TRUE(Streams()) << "the host's pictures after a restart";
}

TEST_F(RDSessionTest, ARecordWithoutConnectionTypeIsADirectComputer) {
    ScopedTempDir certificates;
    ScopedEnvironment trust{"SSL_CERT_FILE", certificates.Child("ca.pem")};
    const uint16_t port = StartDirectHost(certificates);
    std::shared_ptr<ServerContact> computer = DirectComputer(port);
    // A precondition of the test: the record really has no type chosen, instead of one that a
    // default filled in.
    ASSERT_EQ(computer->GetInt(keys::kConnectionTypeCode), connection_type::kNotChosen);
    MakeSession(computer);

    session_->StartSession();
    EXPECT_TRUE(Streams());
    EXPECT_GE(CountLogged("Enabling high quality surround audio"), 1u);
}

TEST_F(RDSessionTest, TheFirstCertificateIsPinnedAndAnotherOneIsRefused) {
    ScopedTempDir first;
    // Optional, so that the variable can be replaced halfway: emplace destroys the first setting
    // before it makes the second, and the two do not nest.
    std::optional<ScopedEnvironment> trust;
    trust.emplace("SSL_CERT_FILE", first.Child("ca.pem"));
    std::shared_ptr<ServerContact> computer = DirectComputer(StartDirectHost(first));
    MakeSession(computer);
    // Built on the same Preferences as the session, so it sees the pins the session stores and can
    // clear them for it.
    HostCertificatePins pins(preferences_);
    ASSERT_TRUE(pins.Get(computer->GetUniqueId()).empty());

    session_->StartSession();
    ASSERT_TRUE(Streams());
    EXPECT_FALSE(pins.Get(computer->GetUniqueId()).empty()) << "pinned at the first connection";
    session_->StopSession();

    // The same computer comes back with a certificate of another issuer,
    // which the system trusts as well: the pin still refuses it.
    ScopedTempDir second;
    trust.emplace("SSL_CERT_FILE", second.Child("ca.pem"));
    // Only the port of the record changes. The pin is looked up by the record's unique id, so the
    // one from the first host still applies to the second.
    computer->SetTcpPort(StartDirectHost(second));
    session_->StartSession();
    ASSERT_TRUE(WaitOnGui([&] { return status() == Status::kEnded; }));
    EXPECT_EQ(CountLogged("The computer presented another certificate than the one it was first trusted with"), 1u);
    // Still the one line of the first connection: the refused certificate was not pinned in its
    // turn.
    EXPECT_EQ(CountLogged("Trusting this computer's certificate from now on"), 1u);
    std::string title, message;
    EXPECT_EQ(session_->GetErrorMessage(title, message), 13);
    EXPECT_NE(message.find("identity has changed"), std::string::npos) << message;
    session_->StopSession();

    // With the pin gone, the second host's certificate counts as a first one and is accepted.
    pins.Clear(computer->GetUniqueId());
    session_->StartSession();
    EXPECT_TRUE(Streams()) << "trusted again once the pin is cleared";
}

TEST_F(RDSessionTest, InputIsDroppedWhileConnectingAndInObserveModeAndSentWhenConnected) {
    ScopedTempDir certificates;
    ScopedEnvironment trust{"SSL_CERT_FILE", certificates.Child("ca.pem")};
    MakeSession(DirectComputer(StartDirectHost(certificates)));
    const double point[2] = {10, 20};

    session_->StartSession();
    // Nothing has pumped gui_ since the start, so both events meet a session that is still
    // connecting.
    session_->SendKeyEvent(0x41, kRDKeyPress);
    session_->SendMouseEvent(point, 0, RDDirectionalInfo());
    // The mouse event adds no line with this text. That it was dropped as well shows at the end,
    // where one mouse event was recorded out of three sent.
    EXPECT_EQ(CountLogged("Ignoring key event"), 1u);

    ASSERT_TRUE(Streams());
    session_->GetSessionControl()->observeMode.Set(true);
    session_->SendKeyEvent(0x41, kRDKeyPress);
    session_->SendMouseEvent(point, 0, RDDirectionalInfo());
    // One line for the key and one for the mouse event.
    EXPECT_EQ(CountLogged("Dropping input because we're in observe mode"), 2u);
    // Covers both phases so far, connecting and observing.
    EXPECT_TRUE(handed_->Keys().empty());

    // Input flows again at once; leaving observe mode takes no restart.
    session_->GetSessionControl()->observeMode.Set(false);
    session_->SendKeyEvent(0x41, kRDKeyPress);
    session_->SendKeyEvent(0x41, kRDKeyRelease);
    session_->SendMouseEvent(point, 0, RDDirectionalInfo());
    EXPECT_EQ(handed_->Keys(), (std::vector<Handed::Key>{{0x41, kRDKeyPress}, {0x41, kRDKeyRelease}}));
    EXPECT_EQ(handed_->mouseEvents, 1u);
}

// The record's wish for pointer images, which interactive authentication overrules.
TEST_F(RDSessionTest, PointerImagesAreAskedForAsTheRecordSays) {
    // The line is what the host should print for the two settings. The first two cases show the
    // record's wish deciding, the third has the wish on and still expects off.
    struct Case {
        bool cursorUpdates;
        bool interactive;
        const char* line;
    };
    for (const Case c : {Case{true, false, "pointer_updates on"}, Case{false, false, "pointer_updates off"},
                         Case{true, true, "pointer_updates off"}}) {
        ScopedTempDir certificates;
        ScopedEnvironment trust{"SSL_CERT_FILE", certificates.Child("ca.pem")};
        std::vector<std::string> options;
        // Both ends have to take part: the host announces and accepts interactive authentication
        // here, and the record asks for it below.
        if (c.interactive)
            options = {"--peer-info", R"({"supportsInteractiveAuth": true})", "--accept-interactive"};
        std::shared_ptr<ServerContact> computer = DirectComputer(StartDirectHost(certificates, options));
        computer->SetBool(keys::kMouseCursorUpdates, c.cursorUpdates);
        computer->SetBool(keys::kUseInteractiveAuth, c.interactive);
        MakeSession(computer);
        session_->StartSession();
        EXPECT_TRUE(hosts_.WaitForLine(c.line)) << c.line;
        // The opposite line must not have been printed: that is off in the first case and on in
        // the other two. Zero seconds looks at what is there already, which is enough once the
        // expected line has come.
        EXPECT_FALSE(hosts_.WaitForLine(c.cursorUpdates && !c.interactive ? "pointer_updates off" : "pointer_updates on",
                                        std::chrono::seconds(0)));
        // In the order of TearDown, so the session does not see its host vanish and the next case
        // starts with neither.
        session_.reset();
        hosts_.StopAll();
    }
}

// A pointer of black and white pixels would vanish on a background of either:
// the session keeps it with a grey outline.
TEST_F(RDSessionTest, ATwoColourPointerFromTheHostIsKeptOutlined) {
    ScopedTempDir certificates;
    ScopedEnvironment trust{"SSL_CERT_FILE", certificates.Child("ca.pem")};
    // Port 0 lets the system choose a free port; the host then prints the one it got, which is
    // read back below.
    MakeSession(DirectComputer(StartDirectHost(certificates, {"--command-port", "0"})));
    // Shared: the subscription may outlive the test's body.
    auto reported = std::make_shared<std::shared_ptr<RDPointer>>();
    // Connected before the start, so that no pointer report can be missed. The callback holds its
    // own share of the result.
    session_->events()->pointerChanged.connect(
        [reported](const std::string&, const std::shared_ptr<RDPointer>& pointer) { *reported = pointer; });
    session_->StartSession();
    ASSERT_TRUE(Streams());
    ASSERT_TRUE(hosts_.WaitForLine("command_port "));
    uint16_t port = 0;
    // The prefix with its space is 13 characters long, so the number starts at index 13:
    // "command_port 40123" gives 40123.
    for (const std::string& line : hosts_.lines())
        if (line.rfind("command_port ", 0) == 0) port = static_cast<uint16_t>(std::stoi(line.substr(13)));
    platform::testing::JsonLineClient commands(port);
    // 4 x 4: black above white in the middle, transparent around them.
    std::string pixels(4 * 4 * 4, '\0');
    // A pixel takes four bytes and a row four pixels: column 1 of row 1 is pixel 5, at byte 20,
    // and the one below it is pixel 9, at byte 36. The last byte of each is its opacity.
    for (int x : {1, 2}) {
        // The length has to be given, because the leading zero byte would otherwise end the
        // literal at once. The white one has no zero byte and needs none.
        pixels.replace((1 * 4 + x) * 4, 4, std::string("\0\0\0\xFF", 4));
        pixels.replace((2 * 4 + x) * 4, 4, "\xFF\xFF\xFF\xFF");
    }
    const std::optional<nlohmann::json> answer =
        commands.Run({{"cmd", "pointer"}, {"id", "bw"}, {"width", 4}, {"height", 4}, {"hotspot", {1, 1}},
                      {"data", Base64Encode(pixels)}, {"select", true}});
    // Fails both when no answer came and when the answer does not say ok.
    ASSERT_TRUE(answer && answer->value("ok", false));
    // The command's answer comes over a connection of its own and says nothing of the pointer's
    // arrival in the session, so that is waited for separately.
    ASSERT_TRUE(WaitOnGui([&] { return session_->pointerCache().size() == 1; }));
    // The outline adds a pixel on every side, 4 + 2 = 6 each way, which at four bytes a pixel
    // makes 144 bytes.
    EXPECT_EQ(session_->pointerCache().bytes(), 6u * 6u * 4u);
    const std::shared_ptr<RDPointer> pointer = *reported;
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->image.rect.width, 6);
    EXPECT_EQ(pointer->image.rect.height, 6);
    // The hotspot moves with the image: one column of outline on the left and one row on top turn
    // 1, 1 into 2, 2.
    EXPECT_EQ(pointer->hotspot, (Point{2, 2}));
}

TEST_F(RDSessionTest, AHostNameLongerThan255CharactersEndsTheSessionWithoutAConnection) {
    // No host is started, so the port is of no consequence: the session must end before using it.
    std::shared_ptr<ServerContact> computer = DirectComputer(5938);
    computer->SetTcpHostName(std::string(300, 'h'));
    MakeSession(computer);

    session_->StartSession();
    // The end is reached inside StartSession, as nothing has pumped gui_ yet.
    EXPECT_EQ(status(), Status::kEnded);
    EXPECT_EQ(CountLogged("Host name of 300 characters is longer than 255"), 1u);
    std::string title, message;
    EXPECT_EQ(session_->GetErrorMessage(title, message), 13);
    EXPECT_EQ(title, "Unable to connect");
    EXPECT_NE(message.find("longer than 255 characters"), std::string::npos) << message;
    const std::vector<std::string> texts = sink_->texts();
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test. No such line means the session gave up before it tried to connect.
    EXPECT_TRUE(std::none_of(texts.begin(), texts.end(),
                             [](const std::string& text) { return text.rfind("Connecting to:", 0) == 0; }));
}

TEST_F(RDSessionTest, MonitorsResolveAllPrimaryAndListedIds) {
    ScopedTempDir certificates;
    ScopedEnvironment trust{"SSL_CERT_FILE", certificates.Child("ca.pem")};
    // Two displays, which the host calls display-1 and display-2; the expectations below rest on
    // these ids.
    std::shared_ptr<ServerContact> computer = DirectComputer(
        StartDirectHost(certificates, {"--display", "1920x1080+1280+0:1", "--display", "1280x1024"}));
    MakeSession(computer);
    session_->StartSession();
    ASSERT_TRUE(Streams());
    // The first picture does not prove that both displays have been reported, and a choice is
    // resolved against the reported list.
    ASSERT_TRUE(WaitOnGui([&] { return session_->GetSessionControl()->monitors.Get().current.size() == 2; }));

    struct Case {
        std::string chosen;
        std::string captured;
    };
    // An empty id stands for all displays. An id that is not in the list falls back to the primary
    // display, so "gone" ends at display-1 just like "primary".
    for (const Case& c : {Case{"all", ""}, Case{"primary", "display-1"}, Case{"display-2", "display-2"},
                          Case{"gone", "display-1"}}) {
        session_->SelectMonitor(c.chosen);
        // Earlier cases leave their ids in the record, so the newest one is compared.
        EXPECT_EQ(handed_->Captured().back(), c.captured) << c.chosen;
        // The computer record keeps the resolved id and not the word that was chosen: "primary" is
        // stored as display-1.
        EXPECT_EQ(computer->GetString(keys::kSelectedDisplayId), c.captured) << c.chosen;
    }
}

TEST_F(RDSessionTest, NextMonitorWithOneDisplayDoesNothing) {
    ScopedTempDir certificates;
    ScopedEnvironment trust{"SSL_CERT_FILE", certificates.Child("ca.pem")};
    std::shared_ptr<ServerContact> computer = DirectComputer(StartDirectHost(certificates));
    MakeSession(computer);
    session_->StartSession();
    ASSERT_TRUE(Streams());
    // Without this wait the test could pass on a list that is still empty, which is another case
    // than a list of one.
    ASSERT_TRUE(WaitOnGui([&] { return session_->GetSessionControl()->monitors.Get().current.size() == 1; }));

    session_->SelectNextMonitor();
    // Not even the id of the sole display is sent again.
    EXPECT_TRUE(handed_->Captured().empty());
}

TEST_F(RDSessionTest, StoppingWhileConnectingOrStreamingIsClean) {
    ScopedTempDir certificates;
    ScopedEnvironment trust{"SSL_CERT_FILE", certificates.Child("ca.pem")};
    MakeSession(DirectComputer(StartDirectHost(certificates)));
    // These rounds stop before gui_ has run anything, so they cut the session off in the middle of
    // connecting.
    for (int i = 0; i < 50; ++i) {
        session_->StartSession();
        session_->StopSession();
        ASSERT_EQ(status(), Status::kNotStarted) << "round " << i;
    }
    for (int i = 0; i < 50; ++i) {
        session_->StartSession();
        // Waits for the status and not for pictures, so the stop falls close to the moment the
        // stream begins.
        ASSERT_TRUE(WaitOnGui([&] { return status() == Status::kConnected; })) << "round " << i;
        session_->StopSession();
    }
    // A complete run at the end shows that the hundred stops left the session usable.
    session_->StartSession();
    EXPECT_TRUE(Streams());
}

TEST_F(RDSessionTest, TheHostsTonePlaysOnTheLocalSoundServer) {
    // Comes before the session, so that its sound output finds this server and not one of the
    // desktop.
    platform::testing::PrivatePulseAudio pulse;
    ASSERT_TRUE(pulse.ready()) << "pulseaudio (Debian pulseaudio) did not start";
    ScopedTempDir folder;
    const std::string recording = folder.Child("monitor.raw");
    // The monitor source of a sink delivers what is played to it. With exec the shell becomes
    // parec itself, so Terminate reaches the recorder and leaves no child behind.
    platform::testing::LineProcess recorder(
        {"/bin/sh", "-c",
         std::string("exec parec -d ") + platform::testing::PrivatePulseAudio::kSink +
             ".monitor --format=s16le --rate=48000 --channels=2 --raw > '" + recording + "'"});
    ASSERT_TRUE(recorder.started());
    ScopedTempDir certificates;
    ScopedEnvironment trust{"SSL_CERT_FILE", certificates.Child("ca.pem")};
    std::shared_ptr<ServerContact> computer = DirectComputer(StartDirectHost(certificates));
    // Overrides the record's default here, which is no playback.
    computer->SetInt(keys::kAudioPlaybackCode, audio_playback::kLocalCorran);
    MakeSession(computer);

    session_->StartSession();
    ASSERT_TRUE(Streams());
    // A file that cannot be read yet counts as empty, since the recorder creates it in its own
    // time.
    const auto recorded = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(recording, error);
        return error ? 0 : size;
    };
    // Three seconds of 16-bit stereo at 48 kHz after the picture.
    const uintmax_t atPicture = recorded();
    // Four bytes a frame at 48000 frames a second make 576000 bytes in three seconds. They are
    // counted from the first picture, because the recorder was running before it.
    ASSERT_TRUE(WaitOnGui([&] { return recorded() > atPicture + 3 * 48000 * 4; }));
    session_->StopSession();
    // The recorder has to stop before the measurement, so that the file no longer grows under it.
    recorder.Terminate();

    const auto measured = platform::testing::MeasureWithSox(recording);
    ASSERT_TRUE(measured) << "sox (Debian sox) could not measure the recording";
    EXPECT_NEAR(measured->frequency, 440, 10);
    // A sample of 8000 on the 16-bit scale is about 0.244 of full level, so 0.194 to 0.294 passes.
    EXPECT_NEAR(measured->maximum, 8000.0 / 32768, 0.05) << "the host's tone at its level";
}

// A cloud computer: the viewer's Connect wrapper and the host both signed on
// to the fake service, the session on the wrapper's signalling thread.
class RDCloudSessionTest : public RDSessionTest {
protected:
    // The host signs on to the viewer's own fake service, trusting that service's authority file.
    // The last argument is the output that marks it as signed on.
    void StartCloudHost() {
        hosts_.Start({"/usr/bin/python3", "-m", "test_host", "--service-port", std::to_string(viewer_.service.port()), "--ca",
                   viewer_.service.caFile(), "--token", "token-h"},
                  "signed_on");
    }
    // Names the host by its id on the service instead of an address and port. The online mark is
    // set by hand, as nothing in these tests updates the record.
    std::shared_ptr<ServerContact> CloudComputer() {
        std::shared_ptr<ServerContact> computer = CreateServerContact(2);
        computer->SetInt(keys::kConnectionTypeCode, 1);
        computer->SetString(keys::kSorvelId, "host");
        computer->SetBool(keys::kIsOnline, true);
        computer->SetInt(keys::kAudioPlaybackCode, audio_playback::kNone);
        return computer;
    }

    // Built from the base's logger and GUI runner, which exist by then. It is destroyed before the
    // base's members, but TearDown has already dropped the session that points into its wrapper.
    testing::SignedInViewer viewer_{logger_->GetComponent("connect"), &gui_};
};

TEST_F(RDCloudSessionTest, ACloudSessionStreamsStopsAndStreamsAgainOnTheSignallingThread) {
    StartCloudHost();
    MakeSession(CloudComputer(), &viewer_.wrapper.connect(), &viewer_.wrapper.server());

    session_->StartSession();
    ASSERT_TRUE(Streams()) << "the host's pictures through the service";
    EXPECT_EQ(statuses_.front(), Status::kConnecting);
    // Checked before the restart, so the list is what a single start leaves on the server.
    EXPECT_EQ(viewer_.wrapper.server().audioDecoderCodecs, (std::vector<std::pair<int32_t, int32_t>>{{2, 510000}}));

    session_->StopSession();
    EXPECT_EQ(status(), Status::kNotStarted);
    session_->StartSession();
    EXPECT_TRUE(Streams()) << "again, on the Connect client's thread that the first stop left running";
}

}  // namespace
}  // namespace vopa
