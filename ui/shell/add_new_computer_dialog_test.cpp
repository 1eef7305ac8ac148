/*
 * Drives the dialog with key presses and clicks, as a user would, and reads the result from a
 * ServerContactList whose folder is temporary. The fixture holds one dialog for the whole test, so
 * Show after Hide reopens the same object and shows whether the last opening left anything behind.
 */
#include "ui/shell/add_new_computer_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "contacts/server_contact_list.h"
#include "contacts/testing/fake_preference_blobs.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/temp_config_folders.h"
#include "ui/shell/product_web_site.h"
#include "ui/testing/link_recorder.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

class AddNewComputerDialogTest : public ::testing::Test {
protected:
    // Set before a test can add a computer, so that nothing is written to another folder.
    AddNewComputerDialogTest() { list.SetFolder(folder.path()); }

    void Show() {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    // Rejecting closes the dialog without adding a computer.
    void Hide() { dialog.reject(); }
    QLineEdit* Host() { return dialog.findChild<QLineEdit*>("host"); }
    QLineEdit* Name() { return dialog.findChild<QLineEdit*>("name"); }
    QPushButton* Add() { return dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok); }
    // Replaces the text with key events because setText would not send textEdited, the signal that
    // stops the name from following the host.
    void Retype(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // The folders come before the list and the dialog, so they exist first and are removed last.
    const platform::testing::TempConfigFolders config;
    const platform::testing::ScopedTempDir folder;
    testing::FakePreferenceBlobs blobs;
    ServerContactList list{blobs, [] { return std::string(); }};
    AddNewComputerDialog dialog{nullptr, list};
};

TEST_F(AddNewComputerDialogTest, TheFormHasItsTextsAndTheAddButton) {
    Show();
    EXPECT_EQ(dialog.windowTitle(), "Add New Computer");
    EXPECT_EQ(Add()->text(), "Add");
    EXPECT_EQ(dialog.findChild<QLabel*>("label_2")->text(), "Corran");
    EXPECT_EQ(Host()->placeholderText(), "Hostname or address[:Port]");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dialog.focusWidget(), Host());
    // Both fields are empty after a showing, so there is nothing to add yet.
    EXPECT_FALSE(Add()->isEnabled());
}

TEST_F(AddNewComputerDialogTest, AddMakesADirectCorranComputerAndSavesIt) {
    Show();
    QTest::keyClicks(Host(), "pc1.local:4000");
    // The name takes the typed text whole, port included, while the contact below gets host and
    // port apart.
    EXPECT_EQ(Name()->text(), "pc1.local:4000");
    ASSERT_TRUE(Add()->isEnabled());
    QTest::mouseClick(Add(), Qt::LeftButton);
    const auto computers = list.GetAllServerContacts();
    ASSERT_EQ(computers.size(), 1u);
    const ServerContact& contact = *computers.front();
    EXPECT_EQ(contact.GetTcpHostName(), "pc1.local");
    EXPECT_EQ(contact.GetTcpPort(), 4000);
    EXPECT_EQ(contact.GetDisplayName(), "pc1.local:4000");
    EXPECT_EQ(contact.GetInt(keys::kConnectionTypeCode), connection_type::kDirect);
    EXPECT_EQ(contact.GetInt(keys::kProtocolTypeCode), protocol_type::kCorran);
    EXPECT_EQ(contact.GetInt(keys::kColorDepthCode), color_depth::k16Bits);
    EXPECT_EQ(contact.GetInt(keys::kAudioPlaybackCode), audio_playback::kLocalCorran);
    EXPECT_TRUE(contact.GetBool(keys::kChangeResolution));
    EXPECT_TRUE(contact.GetBool(keys::kMatchScreenResolution));
    EXPECT_FALSE(contact.GetFilePath().empty());
}

TEST_F(AddNewComputerDialogTest, TheDefaultPortIsCorransWhenNoneIsTyped) {
    Show();
    // The brackets are not part of the stored host, and with no port after them the default
    // stands.
    QTest::keyClicks(Host(), "[fe80::1]");
    QTest::mouseClick(Add(), Qt::LeftButton);
    ASSERT_EQ(list.GetAllServerContacts().size(), 1u);
    EXPECT_EQ(list.GetAllServerContacts().front()->GetTcpHostName(), "fe80::1");
    EXPECT_EQ(list.GetAllServerContacts().front()->GetTcpPort(), 35384);
}

TEST_F(AddNewComputerDialogTest, AHandTypedNameIsKeptAcrossHostChangesAndReopenings) {
    // Several openings, because a leftover text or a name that no longer follows would show only
    // from the second one on.
    for (int opening = 0; opening < 3; ++opening) {
        Show();
        EXPECT_EQ(Host()->text(), "");
        EXPECT_EQ(Name()->text(), "");
        QTest::keyClicks(Host(), "a");
        EXPECT_EQ(Name()->text(), "a") << opening;
        Hide();
    }
    Show();
    QTest::keyClicks(Host(), "pc1");
    // The Backspace in Retype is already a hand edit, so the name has stopped following before
    // "Office" is typed.
    Retype(Name(), "Office");
    QTest::keyClicks(Host(), ".local");
    EXPECT_EQ(Name()->text(), "Office");
    Hide();
    // The new showing makes the name follow the host again, although the last opening had ended
    // that.
    Show();
    QTest::keyClicks(Host(), "pc2");
    EXPECT_EQ(Name()->text(), "pc2");
}

TEST_F(AddNewComputerDialogTest, AddFollowsTheHostParse) {
    struct Case {
        const char* host;
        bool enabled;
    };
    // An empty port, a word and 0 all leave Add enabled; 70000, -1 and an unclosed bracket disable
    // it. The button shows the answer of ParseHostPort, not a stricter rule of its own.
    const Case cases[] = {{"pc1.local:4000", true}, {"[fe80::1]:5000", true}, {"fe80::1", true},
                          {"h:0", true},            {"h:", true},             {"h:abc", true},
                          {"h:70000", false},       {"h:-1", false},          {"[fe80::1", false}};
    Show();
    // The name was never edited, so it is filled along with each host and the host alone decides.
    for (const Case& c : cases) {
        Retype(Host(), c.host);
        EXPECT_EQ(Add()->isEnabled(), c.enabled) << c.host;
    }
    // With a good host, the missing name is the only reason left to disable Add.
    Retype(Host(), "pc1");
    Name()->selectAll();
    QTest::keyClick(Name(), Qt::Key_Backspace);
    EXPECT_FALSE(Add()->isEnabled());
}

TEST_F(AddNewComputerDialogTest, TheHelpLinkOpensTheSitesPage) {
    testing::LinkRecorder links;
    Show();
    // A different address is passed to prove that the slot does not open what it is given.
    dialog.on_label_help_linkActivated("https://elsewhere.example/");
    ASSERT_EQ(links.opened.size(), 1);
    EXPECT_EQ(links.opened.front(), QUrl(QString(kProductWebSite) + "/redir/cloudlesscorran"));
}

}  // namespace
}  // namespace vopa
