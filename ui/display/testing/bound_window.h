#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <memory>

#include "base/logging/logger.h"
#include "base/qt/thread_runner_qt.h"
#include "media/allocated_memory_backed_frame.h"
#include "media/testing/plane_samples.h"
#include "ui/display/rd_window_qt.h"
#include "ui/display/render/software_renderer.h"
#include "ui/display/testing/fake_window_session.h"
#include "ui/testing/widget_testing.h"
#include "ui/widgets/waiting_spinner_widget.h"

namespace vopa::testing {

// A display window with a software renderer, bound to a fake session on the
// GUI runner, and what the controller does to it.
struct BoundWindow {
    BoundWindow() { window->SetSession(&gui, session->contact, session->control, session); }

    // What the controller does with the first frame for the window: a plain
    // picture of `size` in `colour` (blue, green, red, alpha).
    void DeliverFrame(const QSize& size, const PlaneSamples& colour) {
        auto storage = AllocatedMemoryBackedFrame::Create(PixelFormat::k32BitRGBA, {size.width(), size.height()}, {});
        Fill(*storage, colour);
        const QRectF source(QPointF(0, 0), QSizeF(size));
        window->renderer->SetBitmap(BitmapBuffer(storage), source);
        window->ShowPictureOf(source);
    }

    // The shown window as the screen has it.
    QImage Screenshot() {
        window->show();
        ProcessEventsUntil([&] { return window->windowHandle()->isExposed(); });
        QCoreApplication::processEvents();
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    ThreadRunnerQt& gui = ThreadRunnerQt::Current();
    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<LogComponent> log = logger->GetComponent("rdsess");
    std::shared_ptr<FakeWindowSession> session = std::make_shared<FakeWindowSession>(log, &gui);
    std::unique_ptr<RDWindowQt> window = std::make_unique<RDWindowQt>(log, new SoftwareRenderer(log));
};

}  // namespace vopa::testing
