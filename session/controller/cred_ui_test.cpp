/*
 * Operates the real dialog with simulated keys and clicks, and checks what reaches the record and
 * what Closed reports. Each prompt starts with Show, which loads the record and waits for the
 * window; `closed_` gathers one value per closing, so its contents give the outcomes in order.
 */
#include "session/controller/cred_ui.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "base/testing/temp_settings_folders.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

class CredUITest : public ::testing::Test {
protected:
    CredUITest() {
        computer_->SetFullUsername("LAB\\ada");
        computer_->SetPassword("stored");
        dialog_.setModal(true);
        dialog_.prompt().Closed.connect([this](bool cancelled) { closed_.push_back(cancelled); });
    }
    // A failed ASSERT in here ends only this helper, which is why the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    void Show() {
        dialog_.Load(computer_);
        dialog_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
        dialog_.activateWindow();
        dialog_.findChild<QLineEdit*>("passwordEdit")->setFocus();
    }
    template <typename T>
    T* Child(const char* name) {
        T* child = dialog_.findChild<T*>(name);
        // A missing child is reported by name, but the null pointer is still returned.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QPushButton* Ok() { return Child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok); }

    testing::TempSettingsFolders folders_;
    Preferences preferences_;
    std::shared_ptr<ServerContact> computer_ = CreateServerContact(2);
    // Declared after `preferences_`, because its prompt keeps a reference to them.
    CredUI dialog_{preferences_};
    std::vector<bool> closed_;
};

TEST_F(CredUITest, ShowsTheRecordAndTheNamedForm) {
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(dialog_.objectName(), "creds");
    EXPECT_EQ(dialog_.width(), 335);
    EXPECT_GE(dialog_.height(), 155) << "as the form's layout allows";
    EXPECT_FALSE(dialog_.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(Child<QLineEdit>("loginEdit")->text(), "LAB\\ada");
    EXPECT_EQ(Child<QLineEdit>("passwordEdit")->text(), "stored");
    EXPECT_EQ(Child<QLineEdit>("passwordEdit")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Child<QCheckBox>("shouldSavePassword")->text(), "Save password");
    EXPECT_EQ(Child<QPushButton>("screenShareButton")->text(), "Ask to Share Screen");
    dialog_.SetTitle("Sign in to Lab");
    // SetTitle adds the bold tags itself; callers pass plain text.
    EXPECT_EQ(Child<QLabel>("titleLabel")->text(), "<b>Sign in to Lab</b>");

    const QImage shot = dialog_.grab().toImage();
    // Counting colours shows that something was painted without tying the test to a platform's
    // style.
    EXPECT_GT(testing::DistinctColours(shot), 10) << "not blank";
    shot.save(QString::fromStdString(::testing::TempDir() + "cred_ui.png"));
}

TEST_F(CredUITest, OkWithTypedTextStoresItAndReportsNoCancel) {
    ASSERT_NO_FATAL_FAILURE(Show());
    QLineEdit* password = Child<QLineEdit>("passwordEdit");
    // Show loaded "stored" into the field, and typed keys would be added to it.
    password->clear();
    QTest::keyClicks(password, "typed");
    QCheckBox* save = Child<QCheckBox>("shouldSavePassword");
    EXPECT_FALSE(save->isChecked()) << "no choice remembered yet";
    // The box starts unticked, so one click ticks it, and OK then stores the password; left
    // unticked, GetPassword would return an empty string.
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(closed_, std::vector<bool>{false});
    EXPECT_EQ(computer_->GetPassword(), "typed");
}

TEST_F(CredUITest, EscapeCancelsTheFirstPromptAndAPromptAfterAnOk) {
    ASSERT_NO_FATAL_FAILURE(Show());
    QTest::keyClick(&dialog_, Qt::Key_Escape);
    EXPECT_FALSE(dialog_.isVisible());
    ASSERT_NO_FATAL_FAILURE(Show());
    QTest::mouseClick(Ok(), Qt::LeftButton);
    // Shown again after an OK: showing has to reset the outcome, or this Escape would be reported
    // as an answer.
    ASSERT_NO_FATAL_FAILURE(Show());
    QTest::keyClick(&dialog_, Qt::Key_Escape);
    EXPECT_EQ(closed_, (std::vector<bool>{true, false, true}));
}

TEST_F(CredUITest, CancelAndScreenSharing) {
    ASSERT_NO_FATAL_FAILURE(Show());
    QTest::mouseClick(Child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(Show());
    QTest::mouseClick(Child<QPushButton>("screenShareButton"), Qt::LeftButton);
    // Cancel reports true, while asking to share the screen counts as an answer and reports false.
    EXPECT_EQ(closed_, (std::vector<bool>{true, false}));
    EXPECT_TRUE(dialog_.prompt().screenShareRequested);
    // Neither way of closing writes the form back to the record.
    EXPECT_EQ(computer_->GetPassword(), "stored");
}

}  // namespace
}  // namespace vopa
