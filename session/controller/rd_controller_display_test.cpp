// What a person sees of a session and does in it: the controller's own
// display windows under Xvfb, each showing its remote display's part of the
// test host's colour bars, and a click on the picture at the host.

#include "session/controller/rd_controller.h"

#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contacts/contact_keys.h"
#include "session/controller/display_session_window.h"
#include "session/controller/testing/controller_test.h"
#include "ui/display/rd_window_qt.h"
#include "ui/display/render/bitmap_renderer.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

// A colour as the host sends it and this viewer shows it: the host's
// encoder takes limited-range BT.601, and frames without a colour space are
// shown as full range.
QRgb AsSent(int r, int g, int b) {
    const double y = 16 + 0.256788 * r + 0.504129 * g + 0.097906 * b;
    const double cb = 128 - 0.148223 * r - 0.290993 * g + 0.439216 * b;
    const double cr = 128 + 0.439216 * r - 0.367788 * g - 0.071427 * b;
    const auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
    return qRgb(channel(y + 1.402 * (cr - 128)), channel(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128)),
                channel(y + 1.772 * (cb - 128)));
}

// The host's picture from `fromX` on: four bars of 80 pixels, white, red,
// green and blue.
QImage HostBars(int fromX, int width) {
    const QRgb bars[] = {AsSent(255, 255, 255), AsSent(255, 0, 0), AsSent(0, 255, 0), AsSent(0, 0, 255)};
    QImage image(width, 240, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < 240; ++y) image.setPixel(x, y, bars[(fromX + x) / 80]);
    return image;
}

// Over the three colour channels; 99 for equal pictures, 0 for pictures of different sizes.
double Psnr(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 0;
    double squared = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) squared += d * d;
        }
    }
    if (squared == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (squared / (3.0 * a.width() * a.height())));
}

struct RendererCase {
    const char* name;
    bool openGL;
    // OpenGL interpolates chroma between its samples, which softens the
    // bars' hard colour edges by a column on each side.
    double minimumPsnr;
};

class RDControllerDisplayTest : public vopa::testing::ControllerTest,
                                public ::testing::WithParamInterface<RendererCase> {
protected:
    RDWindowQt* Window(size_t index) const {
        return static_cast<DisplaySessionWindow*>(controller_->windows().at(index))->window();
    }
    // The screen's pixels where the window shows the picture.
    static QImage ShownPicture(RDWindowQt* window) {
        QWidget* picture = window->renderer->GetWidget();
        const QPoint topLeft = picture->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, topLeft.x(), topLeft.y(), picture->width(), picture->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

TEST_P(RDControllerDisplayTest, EachRemoteDisplayShowsInItsOwnWindow) {
    if (GetParam().openGL) texturePools_ = BitmapRendererFactory::OpenGLTexturePools();
    std::shared_ptr<ServerContact> computer = Computer({"--display", "160x240+0+0:1", "--display", "160x240+160+0"});
    computer->SetBool(contact_keys::kWindowPerMonitor, true);
    MakeController(computer, true);
    session_->StartSession();
    ASSERT_TRUE(Streams());
    ASSERT_TRUE(WaitOnGui([&] {
        return controller_->windows().size() == 2 && Window(0)->bitmapReady && Window(1)->bitmapReady;
    })) << "a window per remote display, each with a picture";
    EXPECT_EQ(Window(0)->monitorId, "display-1");
    EXPECT_EQ(Window(1)->monitorId, "display-2");

    // The first picture placed the windows, each with an animated move: the
    // moves end before the test places them.
    ASSERT_TRUE(WaitUntilPlaced());

    // Side by side and large enough for the picture at its own size.
    const int menuBar = Window(0)->menuBar()->height();
    Window(0)->setGeometry(0, 0, 320, 240 + menuBar);
    Window(1)->setGeometry(400, 0, 320, 240 + menuBar);
    ASSERT_TRUE(Streams()) << "a picture after the move";
    for (size_t index = 0; index < 2; ++index) {
        RDWindowQt* window = Window(index);
        ASSERT_TRUE(vopa::testing::ProcessEventsUntil([&] { return window->windowHandle()->isExposed(); }));
        EXPECT_EQ(window->renderer->GetWidget()->size(), QSize(160, 240)) << "letter-boxed at the remote size";
    }
    // A few frames drawn since.
    ASSERT_TRUE(Streams());
    ASSERT_TRUE(Streams());

    const QImage left = ShownPicture(Window(0));
    const QImage right = ShownPicture(Window(1));
    EXPECT_GE(Psnr(left, HostBars(0, 160)), GetParam().minimumPsnr) << "white and red";
    EXPECT_GE(Psnr(right, HostBars(160, 160)), GetParam().minimumPsnr) << "green and blue";
    if (HasFailure()) {
        left.save("/tmp/controller-display-left.png");
        right.save("/tmp/controller-display-right.png");
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, RDControllerDisplayTest,
                         ::testing::Values(RendererCase{"Software", false, 35}, RendererCase{"OpenGL", true, 30}),
                         [](const ::testing::TestParamInfo<RendererCase>& info) { return info.param.name; });

class RDControllerClickTest : public vopa::testing::ControllerTest, public ::testing::WithParamInterface<int> {};

TEST_P(RDControllerClickTest, AClickOnThePictureReachesTheHostInRemotePixels) {
    const int scale = GetParam();
    std::shared_ptr<ServerContact> computer = Computer({"--command-port", "0"});
    MakeController(computer, true);
    const std::optional<uint16_t> port = CommandPort();
    ASSERT_TRUE(port);
    host_ = std::make_unique<platform::testing::JsonLineClient>(*port);
    session_->StartSession();
    ASSERT_TRUE(Streams());
    ASSERT_TRUE(WaitUntilPlaced());
    auto* window = static_cast<DisplaySessionWindow*>(controller_->windows().at(0))->window();
    window->setGeometry(0, 0, 320 * scale, 240 * scale + window->menuBar()->height());
    ASSERT_TRUE(vopa::testing::ProcessEventsUntil([&] { return window->windowHandle()->isExposed(); }));
    ASSERT_TRUE(Streams());
    QWidget* picture = window->renderer->GetWidget();
    ASSERT_EQ(picture->size(), QSize(320, 240) * scale);

    const QPoint at = picture->mapTo(window, QPoint(200, 100) * scale);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
    const std::vector<nlohmann::json> clicks = HostReceived("desktop_client.input.mouse.button", 2);
    ASSERT_EQ(clicks.size(), 2u);
    for (const nlohmann::json& click : clicks) {
        const nlohmann::json& mouse = click["desktop_client"]["input"]["mouse"];
        EXPECT_EQ(mouse["button"], "BUTTON_LEFT");
        EXPECT_EQ(mouse["x"], 200) << mouse.dump();
        EXPECT_EQ(mouse["y"], 100) << mouse.dump();
    }
    EXPECT_EQ(clicks[0]["desktop_client"]["input"]["mouse"].value("pressed", false), true);
    EXPECT_EQ(clicks[1]["desktop_client"]["input"]["mouse"].value("pressed", false), false);
}

INSTANTIATE_TEST_SUITE_P(Scales, RDControllerClickTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Scale" + std::to_string(info.param); });

}  // namespace
}  // namespace vopa
