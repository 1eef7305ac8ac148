#include "ui/display/partner_pointer.h"

#include <QBitmap>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>

#include <fmt/format.h>

#include <mutex>

#include "base/logging/log.h"
#include "ui/display/render/bitmap_renderer.h"
#include "ui_partner_pointer.h"

// The pictures are compiled into this library; naming them links them in.
static void InitPartnerPointerPictures() {
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(partner_pointer); });
}

namespace vopa {
namespace {

constexpr char kBodyPicture[] = ":/res/pointer-body.png";
constexpr char kOutlinePicture[] = ":/res/pointer-outline.png";
// The pictures are drawn at twice the labels' size, for sharp arrows on
// screens of two device pixels to a logical one.
constexpr qreal kPictureRatio = 2;

void ShowPicture(QLabel* label, const QPixmap& picture) {
    QPixmap scaled = picture.scaled(label->size() * kPictureRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(kPictureRatio);
    label->setPixmap(scaled);
}

QColor PartnerColour(const MultiPartnerControl::Colour& colour) {
    return QColor::fromRgbF(colour.red, colour.green, colour.blue, colour.alpha);
}

}  // namespace

QPixmap CreatePartnerPointerShadow(const QColor& colour) {
    InitPartnerPointerPictures();
    QPixmap outline(kOutlinePicture);
    // Exactly the opaque white pixels take the colour.
    const QBitmap white = outline.createMaskFromColor(QColor(255, 255, 255, 255), Qt::MaskOutColor);
    {
        QPainter painter(&outline);
        painter.setPen(colour);
        painter.drawPixmap(outline.rect(), white, white.rect());
    }
    const int width = outline.width();
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setOffset(width / 16, width / 8);
    shadow->setBlurRadius(width / 4);

    QGraphicsScene scene;
    QGraphicsPixmapItem* item = scene.addPixmap(outline);
    item->setGraphicsEffect(shadow);  // the item owns it
    QPixmap result(outline.size());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // The picture's own square: the outline stays on the body, tip at the
    // corner; the shadow falls inside below and right.
    scene.render(&painter, QRectF(result.rect()), QRectF(outline.rect()), Qt::KeepAspectRatio);
    return result;
}

PartnerPointer::PartnerPointer(const std::shared_ptr<LogComponent>& windowLog,
                               std::shared_ptr<MultiPartnerControl::PartnerInfo> partner, BitmapRenderer* renderer,
                               ThreadRunner* runner)
    : log_(windowLog->CreateChild("multipartner_pointer")),
      ui_(std::make_unique<Ui::PartnerPointer>()),
      partner_(std::move(partner)),
      renderer_(renderer),
      nameTimer_(runner),
      connections_("pp", runner) {
    InitPartnerPointerPictures();
    ui_->setupUi(this);
    // The name is another participant's: shown as typed, never as markup.
    ui_->label->setTextFormat(Qt::PlainText);
    const QColor colour = PartnerColour(partner_->colour);
    // Styled before it is named: the tag's size includes its border.
    ui_->label->setStyleSheet(QString::fromStdString(fmt::format(
        "QLabel {{ border: 1px solid rgba(192,192,192,255); border-radius: 5px; "
        "background-color: rgba({},{},{},255); color: white; }}",
        colour.red(), colour.green(), colour.blue())));
    SetName(partner_->name.Get());
    ShowPicture(ui_->pointerIconLabel, QPixmap(kBodyPicture));
    ShowPicture(ui_->pointerOutlineIconLabel, CreatePartnerPointerShadow(colour));
    ui_->pointerOutlineIconLabel->show();
    LayOut();
    // A changed picture geometry moves the place of the last position.
    renderer_->GetWidget()->installEventFilter(this);
    connections_.ConnectAsync(partner_->position.changed,
                              [this](const MultiPartnerControl::Point& position) { OnPosition(position); });
    VOPA_LOG_DEBUG(log_, "Partner pointer for {}", partner_->id);
}

PartnerPointer::~PartnerPointer() = default;

QLabel* PartnerPointer::nameTag() const { return ui_->label; }

void PartnerPointer::SetName(const std::string& name) {
    named_ = !name.empty();
    if (!named_) {
        ui_->label->hide();
        return;
    }
    ui_->label->setText(QString::fromStdString(" " + name + " "));
    ui_->label->show();
    ui_->label->adjustSize();
    LayOut();
}

void PartnerPointer::OnAutoHide() { ui_->label->hide(); }

void PartnerPointer::LayOut() {
    const QSize arrow = ui_->pointerIconLabel->size();
    const QSize tag = ui_->label->size();
    setFixedSize(tag.width() + arrow.width(), tag.height() + arrow.height());
    ui_->pointerIconLabel->move(0, 0);
    ui_->pointerOutlineIconLabel->move(0, 0);
    ui_->label->move(arrow.width(), arrow.height());
}

void PartnerPointer::OnPosition(const MultiPartnerControl::Point& position) {
    if (named_) ui_->label->show();
    nameTimer_.Reset();
    nameTimer_.RunAsync([this] { OnAutoHide(); }, kNameShownFor);
    position_ = QPointF(position.x, position.y);
    Place();
}

void PartnerPointer::Place() {
    // The arrow's tip is the widget's corner.
    move(renderer_->MapFromRemote(*position_).toPoint());
}

bool PartnerPointer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && position_) Place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace vopa
