#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "base/signals/signal_connections.h"
#include "base/task/tracked_runner.h"
#include "protocol/multi_partner_control.h"

namespace Ui {
class PartnerPointer;
}

class QLabel;

namespace vopa {

class BitmapRenderer;
class LogComponent;
class ThreadRunner;

// The outline of a partner's arrow in the partner's colour, with a soft
// grey shadow below and right of it.
QPixmap CreatePartnerPointerShadow(const QColor& colour);

// Another partner's mouse pointer over the remote picture: a black arrow
// with an outline in the partner's colour, and the partner's name in a tag
// of that colour while the pointer moves. Positions come from the partner's
// record on any thread and are placed on `runner`, which also times the tag.
// The window makes it a child of the renderer's widget. GUI thread only.
class PartnerPointer : public QWidget {
    Q_OBJECT

public:
    static constexpr TimeVal kNameShownFor{3, 0};

    PartnerPointer(const std::shared_ptr<LogComponent>& windowLog,
                   std::shared_ptr<MultiPartnerControl::PartnerInfo> partner, BitmapRenderer* renderer,
                   ThreadRunner* runner);
    ~PartnerPointer() override;

    // An empty name shows no tag.
    void SetName(const std::string& name);
    QLabel* nameTag() const;

public Q_SLOTS:
    void OnAutoHide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnPosition(const MultiPartnerControl::Point& position);
    void Place();
    void LayOut();

    const std::shared_ptr<LogComponent> log_;
    const std::unique_ptr<Ui::PartnerPointer> ui_;
    const std::shared_ptr<MultiPartnerControl::PartnerInfo> partner_;
    BitmapRenderer* const renderer_;
    std::optional<QPointF> position_;  // the last, in remote frame pixels
    bool named_ = false;
    TrackedRunner nameTimer_;
    // Last, so that positions stop before the rest goes.
    SignalConnections connections_;
};

}  // namespace vopa
