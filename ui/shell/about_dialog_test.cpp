/*
 * Shows the dialog, reads its labels by object name and closes it with a click.
 */
#include "ui/shell/about_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

TEST(AboutDialogTest, ShowsTheVersionAndTheIconAndClosesOnOkay) {
    AboutDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "About Vopa Desktop");
    EXPECT_EQ(dialog.findChild<QLabel*>("versionLabel")->text(), "Version 9.0.20");
    EXPECT_EQ(dialog.findChild<QLabel*>("label_2")->text(), "Vopa Desktop");
    EXPECT_FALSE(dialog.findChild<QLabel*>("label_4")->text().isEmpty());

    auto* icon = dialog.findChild<QLabel*>("label");
    ASSERT_EQ(icon->pixmap(Qt::ReturnByValue).size(), QSize(512, 512));
    // The label paints its 512-pixel picture in a 100-pixel square; more than two colours show
    // that something was really drawn.
    const QImage shown = icon->grab().toImage();
    EXPECT_EQ(shown.size(), QSize(100, 100));
    EXPECT_GT(testing::DistinctColours(shown), 2);

    // The slot is connected by its name through setupUi, so renaming the button or the slot breaks
    // this click.
    QTest::mouseClick(dialog.findChild<QPushButton*>("okayButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace vopa
