/*
 * Draws the pictures of the computer list. For a tile, a picture is chosen for the contact,
 * recoloured through its alpha channel, and painted on a white and a grey ground with a strip for
 * the caption below. The status dots are glyphs of the icon font and need none of these steps.
 */
#include "ui/shell/computer_icon.h"

#include <QPainter>

#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "ui/icons/icon_font.h"
#include "ui/shell/computer_list_rules.h"

// Outside the namespace because Q_INIT_RESOURCE declares a global function and does not work
// inside one.
static void InitShellResourceBundle() { Q_INIT_RESOURCE(shell_resources); }

namespace vopa {

namespace {

// Room under the picture for the caption.
constexpr int kCaptionHeight = 48;
constexpr int kDotSize = 16;

QImage ComputerPicture(const ServerContact& contact) {
    // A name without a matching resource gives a null image, not an error, and the system's
    // picture is used.
    QImage picture(":/icons/" + QString::fromStdString(contact.GetIconName()));
    if (!picture.isNull()) return picture;
    switch (contact.GetInt(contact_keys::kOSTypeCode)) {
    case os_type::kWindows:
        return QImage(":/icons/com.quorix.icons.windows.tintable.png");
    case os_type::kMac:
        return QImage(":/icons/com.quorix.icons.mac.tintable.png");
    default:
        return QImage(":/icons/com.quorix.icons.unknown.tintable.png");
    }
}

QImage Tinted(QImage picture, const QColor& colour) {
    // Tinting needs an alpha channel and a format that QPainter can paint on, which a loaded
    // picture may lack.
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    // SourceIn takes the fill's colour but keeps the picture's alpha, so clear pixels stay clear
    // and soft edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(picture.rect(), colour);
    return picture;
}

QPixmap Composed(const QImage& picture, const QColor& background, bool othersConnected) {
    QPixmap pixmap(picture.width(), picture.height() + kCaptionHeight);
    pixmap.fill(background);
    QPainter painter(&pixmap);
    painter.drawImage(0, 0, picture);
    if (othersConnected) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        // For a 512 by 512 picture the pixmap is 560 high and the dot starts at 248, 528: centred
        // across, with 16 pixels of the strip above and below it.
        painter.drawEllipse(picture.width() / 2 - kDotSize / 2, pixmap.height() - 32, kDotSize, kDotSize);
    }
    return pixmap;
}

}  // namespace

void InitShellResources() {
    // The comma puts the call into the static's initialiser, which the language runs only once.
    static const bool once = (InitShellResourceBundle(), true);
    (void)once;
}

QIcon ContactIcon(const ServerContact& contact, bool othersConnected) {
    InitShellResources();
    const QImage picture = Tinted(ComputerPicture(contact), ComputerListRules::TintColour(contact));
    QIcon icon;
    icon.addPixmap(Composed(picture, Qt::white, othersConnected), QIcon::Normal, QIcon::Off);
    icon.addPixmap(Composed(picture, QColor(220, 220, 220), othersConnected), QIcon::Selected, QIcon::On);
    return icon;
}

StatusPixmaps BuildStatusPixmaps() {
    const IconFont& font = IconFont::Instance();
    if (!font.loaded()) return {};
    constexpr char16_t kFilledCircle = u'\uf111';
    constexpr double kScale = 0.7;
    return {font.Glyph(kFilledCircle, {128, 128}, QColor(131, 231, 91), kScale),
            font.Glyph(kFilledCircle, {128, 128}, QColor(Qt::lightGray), kScale)};
}

}  // namespace vopa
