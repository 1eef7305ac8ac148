#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <string>
#include <vector>

#include "media/bitmap_buffer.h"
#include "session/controller/session_window.h"

namespace vopa::testing {

// A session window that records what its controller does to it; the test
// plays the user through its signals and state.
class FakeSessionWindow : public SessionWindow {
public:
    explicit FakeSessionWindow(std::string id) : monitorId(std::move(id)) {}

    void CloseWindow() override {
        ++closes;
        WindowClosed();
    }
    void DeleteLater() override { deleted = true; }
    void SetStatusBarText(const std::string& text) override { statusBar = text; }
    void HideStatusBar() override { statusBar.clear(); }
    void Show() override { shown = true; }
    void Activate() override { ++activations; }
    bool IsActive() const override { return active; }
    bool IsFullScreen() const override { return fullscreen; }
    void SetTitle(const std::string& text) override { title = text; }
    void SetStylusEnabled(bool enabled) override { stylus = enabled; }
    void UpdateMenus() override { ++menuUpdates; }
    std::string MonitorId() const override { return monitorId; }
    void SetMonitorID(const std::string& id) override { monitorId = id; }
    QRectF SourceRect() const override { return source; }
    bool ShowsPicture() const override { return showsPicture; }
    void ShowPictureOf(const QRectF& rect) override {
        source = rect;
        showsPicture = true;
        layouts.push_back(rect);
    }
    void DrawFrame(const BitmapBuffer& frame, const QRectF& rect) override {
        drawn.push_back(rect);
        lastFrame = frame;
    }
    // The picture fills the frame geometry at `scale` screen pixels per remote one.
    QPointF MapToRemote(const QPointF& global) const override {
        return source.topLeft() + (global - QPointF(frame.topLeft())) / scale;
    }
    QRect FrameGeometry() const override { return frame; }
    void ShowHudMessage(const std::string& text) override { hud.push_back(text); }
    void HideHudMessage(const std::string& text) override { hud.push_back("hide " + text); }
    void SetWindowsShortcutsChecked(bool checked) override { shortcutsChecked = checked; }
    QRect ClientGeometry() const override { return area; }
    QRect MenuBarGeometry() const override { return menuBar; }
    int ScreenNumber() const override { return screen; }
    void MoveAndSize(const QRect& target, bool toFullScreen) override {
        placements.push_back("move " + Text(target) + (toFullScreen ? " full" : ""));
        area = target;
        fullscreen = toFullScreen;
    }
    void FitRemoteSize(const QSize& remoteSize, int screenNumber) override {
        placements.push_back("fit " + std::to_string(remoteSize.width()) + "x" + std::to_string(remoteSize.height()) +
                             " on " + std::to_string(screenNumber));
    }
    // Like a window manager slow to answer: the window stays full screen.
    void LeaveFullScreen() override { placements.push_back("leave full screen"); }

    static std::string Text(const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }

    std::string monitorId;
    int closes = 0;
    bool deleted = false;
    bool shown = false;
    int activations = 0;
    bool active = false;
    bool fullscreen = false;
    std::string title;
    bool stylus = false;
    int menuUpdates = 0;
    std::string statusBar;
    QRectF source;
    bool showsPicture = false;
    std::vector<QRectF> layouts;  // each ShowPictureOf
    std::vector<QRectF> drawn;    // each DrawFrame
    BitmapBuffer lastFrame;
    QRect frame{0, 0, 640, 480};
    double scale = 1;
    std::vector<std::string> hud;  // "hide " before a hidden text
    bool shortcutsChecked = false;
    // Where it is: the client area, its menu bar and its local screen.
    QRect area{10, 30, 640, 500};
    QRect menuBar{0, 0, 640, 20};
    int screen = 0;
    std::vector<std::string> placements;  // each move, fit and leaving full screen
};

}  // namespace vopa::testing
