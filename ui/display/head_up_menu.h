#pragma once

#include <QPropertyAnimation>
#include <QRect>
#include <QWidget>

#include <memory>

class QPushButton;

namespace Ui {
class HeadUpMenu;
}

namespace vopa {

class LogComponent;

// The small bar of icon buttons that slides down from the top edge of a
// full-screen window: Exit Fullscreen, the remote menu, the display choice
// and Disconnect. A child of the window.
class HeadUpMenu : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSlideMilliseconds = 500;

    HeadUpMenu(const std::shared_ptr<LogComponent>& windowLog, QWidget* parent);
    ~HeadUpMenu() override;

    // Slides the menu in from above, unless a slide runs.
    void SlideIn();
    // Slides it back up and hides it, unless a slide runs.
    void SlideOut();
    bool sliding() const;
    // The rectangle just above the parent's top edge, centred.
    QRect HiddenGeometry() const;
    // The Switch Display button shows only while the displays menu is enabled.
    void SetDisplayChoiceShown(bool shown);
    QPushButton* switchDisplayButton() const { return switchDisplayButton_; }

    QPropertyAnimation& showAnimation() { return showAnimation_; }
    QPropertyAnimation& hideAnimation() { return hideAnimation_; }

Q_SIGNALS:
    void DisconnectClicked();
    void ExitFullscreenClicked();
    void RemoteClicked(QWidget* button);
    void DisplayClicked(QWidget* button);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* AddButton(char16_t glyph, const QString& toolTip);

    const std::unique_ptr<Ui::HeadUpMenu> ui_;
    const std::shared_ptr<LogComponent> log_;
    QPushButton* exitFullscreenButton_ = nullptr;
    QPushButton* remoteMenuButton_ = nullptr;
    QPushButton* switchDisplayButton_ = nullptr;
    QPushButton* disconnectButton_ = nullptr;
    QPropertyAnimation hideAnimation_;
    QPropertyAnimation showAnimation_;
};

}  // namespace vopa
