// Another partner of a shared host as a person sees it: the host tells of
// the partner and its pointer, and the controller's display window shows the
// partner's arrow at that spot of the picture under Xvfb.

#include "session/controller/rd_controller.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include "session/controller/display_session_window.h"
#include "session/controller/testing/controller_test.h"
#include "ui/display/partner_pointer.h"
#include "ui/display/rd_window_qt.h"
#include "ui/display/render/bitmap_renderer.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

using nlohmann::json;

// Works on a real display window, unlike the tests with faked ones. Messages reach the host over
// its command port, travel to the controller through the session, and the result is read from the
// widgets and from a grab of the screen.
class RDControllerPartnerTest : public vopa::testing::ControllerTest {
protected:
    // The cast holds only while the controller's windows are DisplaySessionWindow objects, and
    // at(0) throws when there is no window yet.
    RDWindowQt* Window() const { return static_cast<DisplaySessionWindow*>(controller_->windows().at(0))->window(); }
    // True only if the host answered and reported success; no answer counts as failure.
    bool Send(platform::testing::JsonLineClient& host, const json& message) {
        const std::optional<json> answer = host.Run({{"cmd", "send"}, {"message", message}});
        return answer && answer->value("ok", false);
    }
};

TEST_F(RDControllerPartnerTest, APartnersPointerShowsWhereThePartnerPointsUntilThePartnerLeaves) {
    MakeController(Computer({"--command-port", "0"}), true);
    session_->StartSession();
    ASSERT_TRUE(Streams());
    // The size is checked first, so Window() is not called while the list is empty.
    ASSERT_TRUE(WaitOnGui([&] { return controller_->windows().size() == 1 && Window()->bitmapReady; }));
    // Without this wait the stored placement could arrive later and undo the geometry set below.
    ASSERT_TRUE(WaitUntilPlaced()) << "the stored placement applied at the first picture";
    RDWindowQt* window = Window();
    // The menu bar's height is added so that 320 by 240 remain beneath it for the picture.
    window->setGeometry(0, 0, 320, 240 + window->menuBar()->height());
    // The screen is grabbed further down, so the window has to be on it first.
    ASSERT_TRUE(vopa::testing::ProcessEventsUntil([&] { return window->windowHandle()->isExposed(); }));

    const std::optional<uint16_t> port = CommandPort();
    ASSERT_TRUE(port);
    platform::testing::JsonLineClient host(*port);
    const json partner = {{"id", "p1"}, {"name", "Bob"}, {"color", {{"red", 1}, {"green", 0}, {"blue", 0}}}};
    ASSERT_TRUE(Send(host, {{"multi_partner", {{"joined", {{"partners", {partner}}}}}}}));
    ASSERT_TRUE(WaitOnGui([&] { return window->partnerPointers().count("p1") == 1; }));
    // Used only until the partner leaves, when the window drops its pointers.
    PartnerPointer* pointer = window->partnerPointers().at("p1");

    // On the white bar, where red shows.
    const json mouse = {{"position", {{"x", 40.0}, {"y", 120.0}}}};
    ASSERT_TRUE(Send(host, {{"multi_partner", {{"input", {{"partner_id", "p1"}, {"input", {{"mouse", mouse}}}}}}}}));
    QWidget* picture = window->renderer->GetWidget();
    // The renderer works out the expected spot, so the test does not depend on the scale of the
    // picture.
    const QPoint tip = window->renderer->MapFromRemote({40, 120}).toPoint();
    ASSERT_TRUE(WaitOnGui([&] { return pointer->pos() == tip; }));
    ASSERT_TRUE(Streams());
    const QPoint onScreen = picture->mapToGlobal(tip);
    // Grabs 8 by 8 pixels from the tip to the right and downwards, from the screen itself and not
    // from the widget.
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, onScreen.x(), onScreen.y(), 8, 8).toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            // Counts clearly red pixels: red above 180, green and blue below 80. White fails on
            // green and blue, so the bar behind the pointer adds nothing.
            red += qRed(pixel) > 180 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
        }
    EXPECT_GT(red, 3) << "the partner's outline at its pointer";
    EXPECT_FALSE(pointer->nameTag()->isHidden());
    EXPECT_EQ(pointer->nameTag()->text(), " Bob ");

    ASSERT_TRUE(Send(host, {{"multi_partner", {{"left", {{"partner_id", "p1"}}}}}}));
    EXPECT_TRUE(WaitOnGui([&] { return window->partnerPointers().empty(); }));
    // An empty map alone could leave the arrow on the picture, so the widget itself must be gone
    // too.
    EXPECT_TRUE(picture->findChildren<PartnerPointer*>().empty());
}

}  // namespace
}  // namespace vopa
