#pragma once

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

#include "base/signals/signal.h"
#include "protocol/rd_directional_info.h"
#include "ui/display/rd_window_qt.h"

class QTabletEvent;
class QWidget;

namespace vopa {

class LogComponent;

// Turns the pen's tablet events on the picture into pen events for the
// remote computer. Proximity events go to the application, not to a widget,
// so the handler watches both. A pen event that a subscriber marks handled
// is accepted, so that the toolkit makes no mouse events of it too; any
// other is left to the toolkit's mouse path. GUI thread only.
class PointerInputHandler : public QObject {
public:
    // `forwarding` says whether the pen is passed on as a pen at all.
    PointerInputHandler(const std::shared_ptr<LogComponent>& parentLog, QWidget* picture,
                        std::function<bool()> forwarding);
    ~PointerInputHandler() override;

    // Global position, button that changed, state, pen detail, handled.
    signals::signal<void(QPointF, Qt::MouseButton, RDWindowQt::MouseState, const RDDirectionalInfo&, bool&)> PenEvent;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when a subscriber handled the event.
    bool HandleTabletEvent(const QTabletEvent& event);
    void HandleProximity(bool entering);
    bool Emit(QPointF global, Qt::MouseButton button, RDWindowQt::MouseState state, const RDDirectionalInfo& info);

    const std::shared_ptr<LogComponent> log_;
    QWidget* const picture_;
    const std::function<bool()> forwarding_;
    bool down_ = false;
    bool entering_ = false;                // the next pen event is the first in range
    std::optional<QPointF> lastPosition_;  // of the pen in range, once it was over the picture
};

}  // namespace vopa
