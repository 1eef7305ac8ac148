/*
 * Declares the adapter through which a controller drives an RDWindowQt as a plain SessionWindow.
 * Calls about content, title and activation go to the window itself, while those about its place
 * and size go to an RDWindowPlacement made for the same window. Being a QObject serves the parent
 * link that ties its life to the window's.
 */
#pragma once

#include <QObject>

#include <string>

#include "session/controller/rd_window_placement.h"
#include "session/controller/session_window.h"

namespace vopa {

class RDWindowQt;

// The display window behind the controller's window interface. It lives as
// a child of the window, so it goes when the window is deleted.
class DisplaySessionWindow : public QObject, public SessionWindow {
public:
    // Takes over `window`, which then belongs to Qt's deferred deletion.
    explicit DisplaySessionWindow(RDWindowQt* window);

    void CloseWindow() override;
    void DeleteLater() override;
    void SetStatusBarText(const std::string& text) override;
    void HideStatusBar() override;
    void Show() override;
    void Activate() override;
    bool IsActive() const override;
    bool IsFullScreen() const override;
    void SetTitle(const std::string& title) override;
    void SetStylusEnabled(bool enabled) override;
    void UpdateMenus() override;
    std::string MonitorId() const override;
    void SetMonitorID(const std::string& id) override;
    QRectF SourceRect() const override;
    bool ShowsPicture() const override;
    void ShowPictureOf(const QRectF& source) override;
    void DrawFrame(const BitmapBuffer& frame, const QRectF& source) override;
    QPointF MapToRemote(const QPointF& global) const override;
    QRect FrameGeometry() const override;
    void ShowHudMessage(const std::string& text) override;
    void HideHudMessage(const std::string& text) override;
    void SetWindowsShortcutsChecked(bool checked) override;
    QRect ClientGeometry() const override { return placement_.ClientGeometry(); }
    QRect MenuBarGeometry() const override { return placement_.MenuBarGeometry(); }
    int ScreenNumber() const override { return placement_.ScreenNumber(); }
    void MoveAndSize(const QRect& target, bool fullScreen) override { placement_.MoveAndSize(target, fullScreen); }
    void FitRemoteSize(const QSize& remoteSize, int screenNumber) override {
        placement_.FitRemoteSize(remoteSize, screenNumber);
    }
    void LeaveFullScreen() override { placement_.LeaveFullScreen(); }

    // Lends the window without giving it away: the pointer is good until the window's deferred
    // deletion has run, which ends this object too.
    RDWindowQt* window() const { return window_; }

private:
    // Must stay declared before placement_, whose initializer reads it; members are initialized in
    // order of declaration.
    RDWindowQt* const window_;
    RDWindowPlacement placement_{window_};
};

}  // namespace vopa
