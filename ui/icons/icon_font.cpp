/*
 * Loads the embedded icon font into Qt once and draws single glyphs from it, into a pixmap or as a
 * button's text. The constructor sets the family name as its last step, so an empty name is the
 * one sign of a failed load, and Glyph tests it before painting. The first Instance() call needs a
 * running QGuiApplication, because QFontDatabase does.
 */
#include "ui/icons/icon_font.h"

#include <QAbstractButton>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>

#include "base/logging/log.h"

// Resources of a static library are registered by name.
static void InitIconFontResources() { Q_INIT_RESOURCE(icon_font); }

namespace vopa {

namespace {

const std::shared_ptr<LogComponent>& GetFontAwesomeLogComponent() {
    static const auto log = Logger::Instance()->GetComponent("fontawesome");
    return log;
}

constexpr char kFontPath[] = ":/fonts/fontawesome-4.7.0.ttf";

}  // namespace

IconFont& IconFont::Instance() {
    static IconFont font;
    return font;
}

IconFont::IconFont() {
    // Has to come before the open: the ":/" path exists only once the resource is registered.
    InitIconFontResources();
    QFile file(kFontPath);
    if (!file.open(QIODevice::ReadOnly)) {
        VOPA_LOG_ERROR(GetFontAwesomeLogComponent(), "Font awesome font could not be loaded: {}",
                       file.errorString().toStdString());
        return;
    }
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // A rejected font gives id -1, and without a family name no QFont could select it.
    if (id < 0 || families.isEmpty()) {
        VOPA_LOG_ERROR(GetFontAwesomeLogComponent(), "Could not init fa");
        return;
    }
    family_ = families.first();
}

QPixmap IconFont::Glyph(char16_t glyph, QSize size, const QColor& colour, double scale) const {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    if (!loaded()) return pixmap;
    QPainter painter(&pixmap);
    QFont font(family_);
    // A 64-pixel-high picture at scale 0.7 gives 44.8, rounded to a 45-pixel font.
    font.setPixelSize(qRound(size.height() * scale));
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QString(QChar(glyph)));
    return pixmap;
}

void SetIconFontGlyph(QAbstractButton* button, char16_t glyph, const QString& toolTip) {
    QFont font(IconFont::Instance().family());
    font.setPixelSize(12);
    button->setFont(font);
    button->setToolTip(toolTip);
    button->setText(QString(QChar(glyph)));
}

}  // namespace vopa
