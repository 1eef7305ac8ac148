/*
 * Test base that gives each case a main window over its own data folder and emptied window
 * settings. A test first prepares what the window is to find, with AddComputer writing contact
 * files and SignIn storing an account, and then calls Open, which shows the window and returns it.
 * The environment variables are set as members, so they are in place before any test body runs and
 * stay so until the window has gone.
 */
#pragma once

#include <QStackedWidget>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/testing/temp_settings_folders.h"
#include "contacts/connect_tokens.h"
#include "contacts/contact_keys.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "contacts/server_contact_list.h"
#include "contacts/signed_in_account.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "ui/shell/main_window.h"

namespace vopa {

// The process's preferences live in one set of temporary folders for the
// whole binary, since Preferences::Instance binds to them on first use;
// each test starts with the window's values cleared and its own data folder.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        // Has to be created before the first Instance call below. It is allocated once and never
        // deleted, so the folders outlast every test in the binary.
        static testing::TempSettingsFolders* const folders = new testing::TempSettingsFolders;
        (void)folders;
        Preferences& preferences = Preferences::Instance();
        for (const char* name : {"ServerListViewMode", "IconResizeSlider", "ShouldShowStatusBar", "StatsDisplayLevel",
                                 "MainWindowGeometry", "MainWindowState", "TableViewHeaderKey", "ShouldUseSoftwareRenderer"}) {
            preferences.DeleteValue(name);
        }
        preferences.SetAuthTokens(ConnectTokens());
    }
    ~MainWindowTest() override { Close(); }

    MainWindow& Open() {
        // The new window is built before the old one is destroyed, so a test that reopens should
        // call Close first.
        window_ = std::make_unique<MainWindow>();
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        return *window_;
    }
    void Close() { window_.reset(); }

    // A computer file in the data folder, read by the next window.
    std::string AddComputer(const std::string& name, int os, int protocol = protocol_type::kCorran) {
        std::filesystem::create_directories(ServersFolder());
        ServerContactList list;
        // The list is a throwaway: it is pointed at the folder the window will read, and what
        // lasts is the file that SaveContact puts there.
        list.SetFolder(ServersFolder());
        std::shared_ptr<ServerContact> contact = CreateServerContact(protocol);
        contact->SetDisplayName(name);
        contact->SetInt(contact_keys::kOSTypeCode, os);
        list.AddContact(contact);
        list.SaveContact(contact->GetUniqueId());
        return contact->GetUniqueId();
    }
    void SignIn(const std::string& email) {
        ConnectTokens tokens;
        SignedInAccount account;
        account.email = email;
        account.token = "token";
        tokens.AddOrReplace(account);
        Preferences::Instance().SetAuthTokens(tokens);
    }
    std::string ServersFolder() const { return data_.path() + "/Vopa Desktop/Client/Servers"; }

    static QStackedWidget* Stack(MainWindow& window) {
        return window.findChild<QStackedWidget*>("mainStackedWidget");
    }
    static QSlider* Slider(MainWindow& window) { return window.findChild<QSlider*>("iconResizeSlider"); }

    // Member order matters: dataHome_ takes its path from data_, and window_ comes last so that it
    // is destroyed before the folder and the variables.
    const platform::testing::ScopedTempDir data_;
    const platform::testing::ScopedEnvironment dataHome_{"XDG_DATA_HOME", data_.path()};
    // The service at a closed port of this machine.
    const platform::testing::ScopedEnvironment service_{"VOPA_SERVICE_ADDR", std::string("127.0.0.1:1")};
    std::unique_ptr<MainWindow> window_;
};

}  // namespace vopa
