/*
 * Builds a bar of four icon buttons and moves it across the parent's top edge by animating its
 * geometry property. SlideIn shows the bar and runs showAnimation_ from HiddenGeometry() down to y
 * 0; SlideOut runs hideAnimation_ back up, and the widget is hidden shortly after that ends. Both
 * return early while either animation runs, so that the two don't compete for the geometry. Clicks
 * leave the bar as signals.
 */
#include "ui/display/head_up_menu.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QTimer>

#include "base/logging/log_component.h"
#include "ui/display/ui_head_up_menu.h"
#include "ui/icons/icon_font.h"

namespace vopa {
namespace {

constexpr int kButtonSide = 40;
constexpr int kGlyphPixels = 16;
// The hidden bar's last pixel row, which leaves rows -2 and -1 free between it and the parent's
// top edge.
constexpr int kHiddenBottom = -3;
constexpr int kHideAfterSlideMilliseconds = 20;

}  // namespace

HeadUpMenu::HeadUpMenu(const std::shared_ptr<LogComponent>& windowLog, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::HeadUpMenu>()),
      log_(windowLog->CreateChild("hudmenu")),
      hideAnimation_(this, "geometry"),
      showAnimation_(this, "geometry") {
    ui_->setupUi(this);
    // The order of these calls is the order in the layout, and the style sheets below round the
    // first and the last button.
    exitFullscreenButton_ = AddButton(0xF0B2, tr("Exit Fullscreen"));
    remoteMenuButton_ = AddButton(0xF11C, tr("Remote Menu"));
    switchDisplayButton_ = AddButton(0xF108, tr("Switch Display"));
    disconnectButton_ = AddButton(0xF00D, tr("Disconnect"));
    // The layout leaves hidden widgets out, so the resize at the end counts three buttons until
    // SetDisplayChoiceShown(true).
    switchDisplayButton_->hide();

    setStyleSheet(
        "QWidget#HeadUpMenu { background-color: #39424b; border: 2px solid white; border-radius: 5px; }"
        "QPushButton { color: white; }"
        "QPushButton:pressed, QPushButton:checked { background-color: #015cd0; border: none; }"
        "QLabel { color: white; }");
    // The outer buttons round the bar's corners.
    exitFullscreenButton_->setStyleSheet(
        "QPushButton { border-top-left-radius: 5px; border-bottom-left-radius: 5px; margin-left: 2px; }");
    disconnectButton_->setStyleSheet(
        "QPushButton { border-top-right-radius: 5px; border-bottom-right-radius: 5px; margin-right: 2px; }");

    connect(exitFullscreenButton_, &QPushButton::clicked, this, &HeadUpMenu::ExitFullscreenClicked);
    connect(remoteMenuButton_, &QPushButton::clicked, this, [this] { Q_EMIT RemoteClicked(remoteMenuButton_); });
    connect(switchDisplayButton_, &QPushButton::clicked, this, [this] { Q_EMIT DisplayClicked(switchDisplayButton_); });
    connect(disconnectButton_, &QPushButton::clicked, this, &HeadUpMenu::DisconnectClicked);

    // The menu is the timer's context object, so a pending hide is dropped if the menu is
    // destroyed first.
    connect(&hideAnimation_, &QPropertyAnimation::finished, this,
            [this] { QTimer::singleShot(kHideAfterSlideMilliseconds, this, &QWidget::hide); });
    resize(ui_->horizontalLayout->sizeHint());
    hide();
}

HeadUpMenu::~HeadUpMenu() = default;

QPushButton* HeadUpMenu::AddButton(char16_t glyph, const QString& toolTip) {
    auto* button = new QPushButton(this);
    button->setFocusPolicy(Qt::NoFocus);
    SetIconFontGlyph(button, glyph, toolTip);
    // Works on a copy of the font the button has after SetIconFontGlyph, so the order matters:
    // only the pixel size changes here.
    QFont font = button->font();
    font.setPixelSize(kGlyphPixels);
    button->setFont(font);
    button->setFixedSize(kButtonSide, kButtonSide);
    button->setFlat(true);
    ui_->horizontalLayout->addWidget(button);
    return button;
}

void HeadUpMenu::SetDisplayChoiceShown(bool shown) {
    switchDisplayButton_->setVisible(shown);
    // The width follows the buttons in view, 40 pixels for this one. The x position stays until
    // the next slide centres the bar anew.
    resize(ui_->horizontalLayout->sizeHint());
}

QRect HeadUpMenu::HiddenGeometry() const {
    const int parentWidth = parentWidget() ? parentWidget()->width() : width();
    // QRect's bottom is y + height - 1, hence the + 1: a height of 44 gives y = -3 - 44 + 1 = -46
    // and a bottom of -3.
    return QRect((parentWidth - width()) / 2, kHiddenBottom - height() + 1, width(), height());
}

bool HeadUpMenu::sliding() const {
    return showAnimation_.state() == QAbstractAnimation::Running ||
           hideAnimation_.state() == QAbstractAnimation::Running;
}

void HeadUpMenu::SlideIn() {
    // A click flips a checkable button, so the check is set again at each call, even one that the
    // running slide makes return early.
    exitFullscreenButton_->setCheckable(true);
    exitFullscreenButton_->setChecked(true);
    if (sliding()) return;
    show();
    raise();
    // Read at each start, so the bar is centred for the parent's present width.
    const int parentWidth = parentWidget() ? parentWidget()->width() : width();
    showAnimation_.setDuration(kSlideMilliseconds);
    // This curve passes its end value before settling, so the bar dips below y 0 for a moment.
    showAnimation_.setEasingCurve(QEasingCurve::OutElastic);
    showAnimation_.setStartValue(HiddenGeometry());
    showAnimation_.setEndValue(QRect((parentWidth - width()) / 2, 0, width(), height()));
    showAnimation_.start();
}

void HeadUpMenu::SlideOut() {
    if (sliding()) return;
    hideAnimation_.setDuration(kSlideMilliseconds);
    hideAnimation_.setEasingCurve(QEasingCurve::InOutExpo);
    // Starts from wherever the bar is, not from an assumed y 0, so it doesn't jump.
    hideAnimation_.setStartValue(geometry());
    hideAnimation_.setEndValue(HiddenGeometry());
    hideAnimation_.start();
}

void HeadUpMenu::paintEvent(QPaintEvent*) {
    // A plain widget draws its style-sheet background only through the style.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

}  // namespace vopa
