/*
 * Runs the real modal dialog and answers it from inside its own event loop. Each test hands
 * RunAnswering() a function that inspects the box and then presses a key or button; the dialog's
 * result comes back once it has closed.
 */
#include "session/controller/session_error_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

const DialogTexts kTexts{"Error connecting to Lab", "Unable to connect",
                         "There was an error connecting to the computer. Error code: 2.10061"};

// Runs the dialog; `answer` acts on it once it shows.
bool RunAnswering(const std::function<void(QMessageBox&)>& answer) {
    // Queued before the dialog opens because RunSessionErrorDialog() blocks: the zero timer fires
    // once exec() runs events, when the box is the active modal widget. `answer` must close the
    // box, or exec() does not return.
    QTimer::singleShot(0, [answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        answer(*box);
    });
    return RunSessionErrorDialog(kTexts);
}

QPushButton* Button(QMessageBox& box, const QString& text) {
    for (QAbstractButton* button : box.buttons())
        if (button->text() == text) return qobject_cast<QPushButton*>(button);
    ADD_FAILURE() << text.toStdString();
    return nullptr;
}

TEST(SessionErrorDialogTest, ShowsTheFailureAndTryAgainIsTheDefault) {
    EXPECT_TRUE(RunAnswering([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), "Error connecting to Lab");
        EXPECT_EQ(box.text(), "Unable to connect");
        EXPECT_EQ(box.informativeText(), QString::fromStdString(kTexts.informativeText));
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        EXPECT_GT(testing::DistinctColours(box.grab().toImage()), 10) << "not blank";
        EXPECT_EQ(box.defaultButton(), Button(box, "Try Again"));
        // Return goes to the box and not to a button, so it is the default button that gets
        // pressed.
        QTest::keyClick(&box, Qt::Key_Return);
    }));
}

TEST(SessionErrorDialogTest, DismissAndEscapeDoNotTryAgain) {
    EXPECT_FALSE(RunAnswering([](QMessageBox& box) { QTest::mouseClick(Button(box, "Dismiss"), Qt::LeftButton); }));
    EXPECT_FALSE(RunAnswering([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }));
}

}  // namespace
}  // namespace vopa
