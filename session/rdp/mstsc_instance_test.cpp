/*
 * Launches real processes: small shell scripts stand in for the RDP client and write what they
 * were given into files next to themselves, which the tests read back. The preference for the
 * client command selects the script. The peer-connection server has its own thread, while the
 * test's thread handles Qt's events inside RunUntil, so signals of the process arrive only while a
 * test waits there. TMPDIR points into a folder of the test's own, where leftover .rdp files can
 * be counted.
 */
#include "session/rdp/mstsc_instance.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/temp_settings_folders.h"
#include "base/testing/test_core_application.h"
#include "contacts/contact_keys.h"
#include "contacts/preference_keys.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "peer/server/peer_connections_server.h"
#include "platform/keyring/secret_service.h"
#include "platform/testing/private_keyring.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "rtc_base/physical_socket_server.h"
#include "rtc_base/thread.h"
#include "session/rdp/mstsc_wrapper.h"

namespace vopa {
namespace {

using platform::testing::ReadWholeFile;
using platform::testing::ScopedTempDir;

// One settings folder for the process: the preferences object is made once.
class SettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QProcess and the event processing in RunUntil need an application object, so it is made
        // before the first test.
        testing::TestCoreApplication();
        folders_ = std::make_unique<testing::TempSettingsFolders>();
    }
    void TearDown() override { folders_.reset(); }

private:
    std::unique_ptr<testing::TempSettingsFolders> folders_;
};
// The constant exists for its initializer, which registers the environment before main runs the
// tests. GoogleTest takes ownership, so nothing here deletes it.
const auto* const kSettings = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

// Runs Qt's events until `done`, at most `limit`.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Without a running event loop, processEvents leaves deleteLater requests pending. Sending
        // them here is what lets Instances() fall to 0 after a client ended.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs a thread like any other, but makes no sockets: no listener can
// start there. (A loopback that is down would not do: 127.0.0.1 can still be
// bound.)
class SocketlessServer : public rtc::PhysicalSocketServer {
public:
    rtc::Socket* CreateSocket(int, int) override { return nullptr; }
};

// The peer-connection server's thread.
class ServerThread {
public:
    explicit ServerThread(bool socketless = false)
        : thread_(socketless ? std::make_unique<rtc::Thread>(std::make_unique<SocketlessServer>())
                             : rtc::Thread::CreateWithSocketServer()) {
        thread_->Start();
        server_.SetThread(thread_.get());
    }
    ~ServerThread() {
        // The server lets go of the thread before it stops, so that server_.thread() no longer
        // offers a thread that is ending.
        server_.SetThread(nullptr);
        thread_->Stop();
    }

    PeerConnectionsServer& server() { return server_; }

private:
    std::unique_ptr<rtc::Thread> thread_;
    // No tunnel opens: these tests never connect to the listener.
    PeerConnectionsServer server_{Logger::Instance()->GetComponent("pc_server"), false,
                                  [](const PeerConnectionsServer&, const PeerConnectionsServer::ConnectionRequest&) {
                                      return std::shared_ptr<RtcPeerInterface>();
                                  }};
};

class MSTSCLaunchTest : public ::testing::Test {
protected:
    MSTSCLaunchTest() {
        // The script writes one argument per line, then copies its input until that is closed. The
        // arguments come first, so a test that has seen the .stdin file filled can read .args as
        // well.
        stub_ = temp_.WriteFile("rdp-client.sh",
                                "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncat > \"$0.stdin\"\nexit 0\n");
        // The script is started directly as a program, which needs the execute permission.
        chmod(stub_.c_str(), 0700);
        UseCommand(stub_);
        contact_->SetUsername("alice");
        contact_->SetPassword("Secret1");
        contact_->SetString(contact_keys::kSorvelId, "host-1");
    }
    // The preferences outlive the fixture, so the command is put back for later tests.
    ~MSTSCLaunchTest() override { UseCommand("xfreerdp"); }

    static void UseCommand(const std::string& command) {
        Preferences::Instance().SetString(preference_keys::kRdpClientCommand, command);
    }
    int32_t Status() const { return contact_->GetInt(contact_keys::kServerConnectionStatusNonPersisted); }
    std::vector<std::string> RdpFiles() const {
        std::vector<std::string> files;
        // Searches the folder that TMPDIR names; the scripts are kept apart in temp_.
        for (const auto& entry : std::filesystem::directory_iterator(tmp_.path())) {
            if (entry.path().extension() == ".rdp") files.push_back(entry.path().string());
        }
        return files;
    }
    // Counts an instance until it is really deleted, so one that was replaced or removed still
    // shows until the pending deletions are sent.
    int Instances() const { return static_cast<int>(wrapper_->findChildren<MSTSCInstance*>().size()); }

    ScopedTempDir temp_;
    ScopedTempDir tmp_;
    platform::testing::ScopedEnvironment tmpdir_{"TMPDIR", tmp_.path()};
    std::string stub_;
    std::shared_ptr<ServerContact> contact_ = CreateServerContact(0);
    // Declared before wrapper_, which therefore goes first: its instances still find the server
    // and its thread when they hand back their listeners.
    std::unique_ptr<ServerThread> thread_ = std::make_unique<ServerThread>();
    std::unique_ptr<MSTSCWrapper> wrapper_ =
        std::make_unique<MSTSCWrapper>(Logger::Instance()->GetComponent("test"), thread_->server());
};

TEST_F(MSTSCLaunchTest, ClientGetsTheFileOnItsCommandLineAndThePasswordOnItsInputOnly) {
    std::set<int32_t> statuses;
    wrapper_->LaunchContact(contact_);
    // Status 2 lasts only until the start of the client is reported, so the first sample is taken
    // before any event is handled.
    statuses.insert(Status());
    ASSERT_TRUE(RunUntil([&] {
        statuses.insert(Status());
        // Input received, process gone and instance deleted are three separate moments. The last
        // one matters for the check on the .rdp files below.
        return !ReadWholeFile(stub_ + ".stdin").empty() && !wrapper_->IsSessionRunning(contact_) && Instances() == 0;
    }));
    EXPECT_EQ(Status(), 0);
    EXPECT_TRUE(statuses.count(2));

    const std::string arguments = ReadWholeFile(stub_ + ".args");
    EXPECT_EQ(arguments.find("Secret1"), std::string::npos) << arguments;
    EXPECT_NE(arguments.find(".rdp\n/from-stdin\n"), std::string::npos) << arguments;
    // The user name is in the file; the client asks for the domain, then the password.
    EXPECT_EQ(ReadWholeFile(stub_ + ".stdin"), "\nSecret1\n");
    // The file went with its instance.
    EXPECT_TRUE(RdpFiles().empty());
}

TEST_F(MSTSCLaunchTest, FileIsWrittenOnceAndHoldsNoPassword) {
    // Never started, so no listener or client is involved; the test deals with the file alone.
    MSTSCInstance instance(Logger::Instance()->GetComponent("test"), contact_, thread_->server(), nullptr);
    const std::string path = instance.WriteRdpFile();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(instance.WriteRdpFile(), "");
    EXPECT_TRUE(std::filesystem::exists(path));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the bits for the file type. What is left must let the owner read and write
    // and give others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = ReadWholeFile(path);
    EXPECT_EQ(text.find("Secret1"), std::string::npos);
    EXPECT_NE(text.find("username:s:alice\n"), std::string::npos);
}

TEST_F(MSTSCLaunchTest, AMissingClientProgramEndsTheLaunchAsACrash) {
    UseCommand(temp_.Child("no-such-rdp-client"));
    wrapper_->LaunchContact(contact_);
    // The failed start reaches the same slot as a crash, with -1 as the code, and the wrapper then
    // removes the instance.
    ASSERT_TRUE(RunUntil([&] { return Instances() == 0; }));
    EXPECT_EQ(Status(), 0);
    EXPECT_FALSE(wrapper_->IsSessionRunning(contact_));
}

TEST_F(MSTSCLaunchTest, ACredentialKeptForTheLoopbackAddressIsGoneAfterALaunch) {
    const platform::testing::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.ok()) << "gnome-keyring-daemon did not start";
    // The label differs from the one the launch uses, so the old entry has to be found without
    // regard to its label.
    const platform::KeyringItem item{"com.quorix.vopa.credential", "target", "TERMSRV/127.0.0.1", "old"};
    std::string error;
    ASSERT_EQ(platform::StoreSecret(item, "stale", &error), platform::KeyringStatus::Ok) << error;
    wrapper_->LaunchContact(contact_);
    std::string secret;
    // Checked before any event is handled: the deletion is part of Start itself and comes before
    // the client is launched.
    EXPECT_EQ(platform::LookupSecret(item, &secret, &error), platform::KeyringStatus::NotFound);
    ASSERT_TRUE(RunUntil([&] { return Instances() == 0; }));
}

TEST_F(MSTSCLaunchTest, ANonRunningClientIsLaunchedAgainAndASecondLaunchOfARunningOneStartsNothing) {
    // Each start adds a line, so a second client would be visible in the file. With exec, sleep
    // takes over the shell's process id, and terminate reaches it directly instead of leaving it
    // behind.
    stub_ = temp_.WriteFile("slow-client.sh", "#!/bin/sh\necho start >> \"$0.starts\"\nexec sleep 30\n");
    chmod(stub_.c_str(), 0700);
    UseCommand(stub_);
    wrapper_->LaunchContact(contact_);
    ASSERT_TRUE(RunUntil([&] { return wrapper_->IsSessionRunning(contact_); }));
    wrapper_->LaunchContact(contact_);
    EXPECT_EQ(Instances(), 1);
    ASSERT_TRUE(RunUntil([&] { return !ReadWholeFile(stub_ + ".starts").empty(); }));
    wrapper_->TerminateSession(contact_);
    ASSERT_TRUE(RunUntil([&] { return Instances() == 0; }));
    EXPECT_EQ(ReadWholeFile(stub_ + ".starts"), "start\n");
    EXPECT_EQ(wrapper_->GetMSTSCProcessId(contact_), 0);
}

// A client that talks for as long as its session lasts must not fill our memory.
TEST_F(MSTSCLaunchTest, WhatTheClientPrintsIsNotKeptInMemory) {
    // Four million bytes are far more than a pipe holds by default. The .done file therefore
    // appears only if the output was taken or discarded, not if it got stuck.
    stub_ = temp_.WriteFile("chatty-client.sh",
                            "#!/bin/sh\nhead -c 4000000 /dev/zero\necho done > \"$0.done\"\nexec sleep 30\n");
    chmod(stub_.c_str(), 0700);
    UseCommand(stub_);
    wrapper_->LaunchContact(contact_);
    ASSERT_TRUE(RunUntil([&] { return !ReadWholeFile(stub_ + ".done").empty(); }));
    // The condition is never true, so this just handles events for 200 ms and gives any output
    // time to arrive in the buffer checked below.
    RunUntil([] { return false; }, std::chrono::milliseconds(200));
    const auto processes = wrapper_->findChildren<QProcess*>();
    ASSERT_EQ(processes.size(), 1);
    EXPECT_EQ(processes.front()->bytesAvailable(), 0);
    wrapper_->TerminateSession(contact_);
    ASSERT_TRUE(RunUntil([&] { return Instances() == 0; }));
}

// Without a listener, nothing is written and nothing started; the next
// launch replaces the stopped one.
TEST_F(MSTSCLaunchTest, AListenerThatCannotStartStopsTheLaunch) {
    // The wrapper refers to the old thread's server and has to go before that thread is replaced.
    wrapper_.reset();
    thread_ = std::make_unique<ServerThread>(true);
    wrapper_ = std::make_unique<MSTSCWrapper>(Logger::Instance()->GetComponent("test"), thread_->server());

    wrapper_->LaunchContact(contact_);
    EXPECT_EQ(Status(), 0);
    EXPECT_TRUE(RdpFiles().empty());
    EXPECT_FALSE(wrapper_->IsSessionRunning(contact_));
    // The first instance has no process and doesn't count as running, so this makes a second one
    // and marks the first for deletion.
    wrapper_->LaunchContact(contact_);
    // Leaves time for that deletion, and for a client started by mistake to write its .args file.
    RunUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(Instances(), 1);
    EXPECT_FALSE(std::filesystem::exists(stub_ + ".args"));
}

}  // namespace
}  // namespace vopa
