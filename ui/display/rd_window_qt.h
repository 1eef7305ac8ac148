#pragma once

#include <QMainWindow>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "base/task/tracked_runner.h"
#include "protocol/multi_partner_control.h"
#include "protocol/rd_directional_info.h"
#include "session/rd_session_control.h"

class QLabel;
class QMenu;
class QPropertyAnimation;
class QScreen;

namespace Ui {
class RDWindowQt;
}

namespace vopa {

namespace ui {
class MenuItem;
}

class BitmapRenderer;
class KeyboardGrabber;
class FullscreenWindowHelper;
class HeadUpDisplay;
class HeadUpMenu;
class LogComponent;
class PartnerPointer;
class PointerInputHandler;
class RDWindowSession;
class ServerContact;
class ThreadRunner;
class WaitingSpinnerWidget;
struct DisplayChoices;
struct MenuEntry;

// The window that shows one remote session's picture (the whole desktop or
// one remote monitor) and reports what the user does to the session's
// controller. The controller feeds frames to the renderer and writes the
// picture state below directly. GUI thread only.
class RDWindowQt : public QMainWindow {
    Q_OBJECT

public:
    enum class MouseState { kMoved = 0, kPressed = 1, kReleased = 2 };

    // Takes `renderer`, which the controller made first.
    RDWindowQt(const std::shared_ptr<LogComponent>& parentLog, BitmapRenderer* renderer);
    ~RDWindowQt() override;

    // Follows the session's state, delivered on `runner`; again to follow
    // another session, or with an empty session to follow none. Before the
    // window is first shown.
    void SetSession(ThreadRunner* runner, std::shared_ptr<ServerContact> contact,
                    std::shared_ptr<RDSessionControl> control, std::shared_ptr<RDWindowSession> session);

    void SetMonitorID(const std::string& id);
    // Brings the menus' enabled and check states in line with the record and
    // the session.
    void UpdateMenus();
    // Fill `menu` (cleared first) with the display, frame-rate or bandwidth
    // choices.
    void BuildDisplaysMenu(QMenu* menu);
    void BuildFrameRateMenu(QMenu* menu);
    void BuildBandwidthMenu(QMenu* menu);
    // -1 turns virtual displays off; any other count (0 as many as this PC
    // has) turns them on, one window per display.
    void SetVirtualDisplays(int count);
    void SetWindowPerMonitor();
    // Mirrors `item`'s children into `menu`; below the top the menu also
    // takes the item's title and description.
    void AddMenuItems(const ui::MenuItem* item, QMenu* menu, bool top);
    // Letter-boxes the picture once connected; else it fills the client area.
    void UpdateRendererGeometry();
    // Lays the window out for frames of `source` (remote pixels), which
    // replace the waiting spinner and the status overlay.
    void ShowPictureOf(const QRectF& source);
    // Sizes and moves the window for a remote monitor of `remoteSize` on
    // `screen` (null: the window's own screen).
    void GetInitialGeometry(const QSize& remoteSize, QScreen* screen);
    // Animated; the central widget stays hidden until the move has settled.
    void MoveAndSizeWindow(const QRect& target, bool thenFullScreen);
    void OnWindowStateChanged();
    void SetStatusBarText(const std::string& text);
    void LayoutStatusLabel();
    // Shows the overlay of the session's current status.
    void UpdateStatusOverlay();
    void SetRemoteCursor(const std::string& pointerId);
    // A press and a release of one remote key through the key mapper.
    void SendKeyPress(int32_t code);
    // Whether the key belongs to the window rather than to the desktop's
    // shortcuts; while it does, the window holds the keyboard grab.
    bool HandleShortcut(const QKeyEvent* event) const;

    // System key combinations go to the remote computer (the keyboard is
    // grabbed while the window is active), shown as the action's check.
    void SetWindowsShortcuts(bool enabled);
    QAction* windowsShortcutsAction() const;
    QLabel* statusLabel() const;
    FullscreenWindowHelper* fullscreenHelper() const { return fullscreenHelper_; }
    HeadUpDisplay* headUpDisplay() const { return headUpDisplay_; }
    HeadUpMenu* headUpMenu() const { return headUpMenu_; }
    const std::string& consumerName() const { return consumerName_; }

    // One pointer widget for each partner of `partners`, over the picture:
    // new partners get one, the others keep theirs, those gone lose theirs.
    void UpdatePartnerPointers(const MultiPartnerControl::PartnerMap& partners);
    const std::map<std::string, PartnerPointer*>& partnerPointers() const { return partnerPointers_; }

    // The controller's reports.
    signals::signal<void()> WindowClosed;
    signals::signal<void()> GeometryChanged;
    signals::signal<void()> WindowActivated;
    signals::signal<void()> WindowDeactivated;
    signals::signal<void()> CycleDisplaysRequested;
    signals::signal<void(bool fullscreen)> FullscreenChanged;
    signals::signal<void(bool enabled)> WindowsShortcutsToggled;
    signals::signal<void(const ui::MenuItem* item)> SessionMenuItemTriggered;
    signals::signal<void(std::string monitorId)> DisplaySelected;
    signals::signal<void()> DisconnectRequested;
    signals::signal<void(QPointF global, Qt::MouseButton button, MouseState state, RDDirectionalInfo pen)> MouseEvent;
    signals::signal<void(int bitsPerSecond)> BandwidthSelected;

    // The picture state the controller keeps: the frame region shown here
    // (remote pixels), whether a frame arrived since the last connect, the
    // remote monitor shown, and whether the pen is passed on as a pen.
    QRectF sourceRect;
    bool bitmapReady = false;
    std::string monitorId;
    bool stylusEnabled = true;
    BitmapRenderer* const renderer;
    WaitingSpinnerWidget* spinner = nullptr;
    bool closing = false;

Q_SIGNALS:
    void WindowActiveStateChanged(bool isActive);

public Q_SLOTS:
    void onDispalyAction();
    void on_actionDisconnect_triggered();
    void on_actionFullscreen_triggered();
    void on_actionWindows_Shortcuts_triggered();
    void on_RemoteClickedInHeadUpMenu(QWidget* button);
    void on_DisplayClickedInHeadUpMenu(QWidget* button);
    void on_actionSendPasswordViaKeyboard_triggered();
    void on_actionSend_Ctrl_Alt_Del_triggered();
    void on_actionHome_triggered();
    void on_actionEnd_triggered();
    void on_actionForward_Delete_triggered();
    void on_actionNum_Lock_triggered();
    void on_actionScroll_Lock_triggered();
    void on_actionPrint_Scrn_triggered();
    void on_actionPause_triggered();
    void on_actionBreak_triggered();
    void on_actionInsert_triggered();
    void on_actionF10_triggered();
    void on_actionF11_triggered();
    void on_actionF12_triggered();
    void on_actionF13_triggered();
    void on_actionF14_triggered();
    void on_actionF15_triggered();
    void on_actionF16_triggered();
    void on_actionPrivacy_Mode_triggered();
    void on_actionStylus_triggered();

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateStatusOverlay(RDSessionControl::Status status);
    DisplayChoices CurrentDisplayChoices() const;
    void AddEntries(QMenu* menu, const std::vector<MenuEntry>& entries);
    void OnMenuChoice(const MenuEntry& entry, const QAction* action);
    // Each shortcut the profile leaves active is set to its default, every
    // other one cleared, so that an open window follows a changed profile.
    void ApplyProfileShortcuts();
    // Fills `menu` (cleared first) from the session menu node with `tag`.
    void FillFromSessionMenu(QMenu* menu, int tag);
    void HandleKeyEvent(QKeyEvent* event, bool release);
    QAction* FindMenuActionForKeySequence(const QKeyEvent* event) const;
    void HandleMouseEvent(QMouseEvent* event, MouseState state);
    // Sends the pen on unless it is over the menu bar or the head-up menu.
    void ForwardPenEvent(QPointF global, Qt::MouseButton button, MouseState state, const RDDirectionalInfo& pen,
                         bool& handled);
    void FinishMove(bool thenFullScreen);
    int TitleBarHeight() const;
    bool IsConnected() const;

    const std::unique_ptr<Ui::RDWindowQt> ui_;
    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<LogComponent> keyLog_;
    const std::shared_ptr<LogComponent> hookLog_;
    const std::shared_ptr<LogComponent> mouseLog_;
    std::shared_ptr<RDWindowSession> session_;
    std::shared_ptr<ServerContact> contact_;
    std::shared_ptr<RDSessionControl> control_;
    const std::string consumerName_;
    QPropertyAnimation* runningAnimation_ = nullptr;
    QLabel* statusBarLabel_ = nullptr;
    FullscreenWindowHelper* fullscreenHelper_ = nullptr;
    HeadUpMenu* headUpMenu_ = nullptr;
    HeadUpDisplay* headUpDisplay_ = nullptr;
    QMenu* headUpDisplayMenu_ = nullptr;  // the Switch Display button's pop-up
    std::unique_ptr<KeyboardGrabber> keyboardGrabber_;
    std::unique_ptr<PointerInputHandler> penHandler_;
    QString preedit_;  // the input-method text typed on the remote computer
    // Children of the renderer's widget, deleted when their partner leaves.
    std::map<std::string, PartnerPointer*> partnerPointers_;
    TrackedRunner runner_;
    // Declared last: every subscription ends before the rest goes.
    SignalConnections connections_;
};

}  // namespace vopa
