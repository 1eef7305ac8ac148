#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

class QAbstractButton;

namespace vopa {

// Font Awesome 4.7, compiled into the program as
// ":/fonts/fontawesome-4.7.0.ttf", for glyph buttons and pictures.
class IconFont {
public:
    // The process's font, loaded on first use; failures are logged under
    // "fontawesome" and leave it empty.
    static IconFont& Instance();

    // Empty when the font could not be loaded.
    const QString& family() const { return family_; }
    bool loaded() const { return !family_.isEmpty(); }

    // `glyph` drawn centred in `size` in `colour`, its height `scale` of the
    // picture's; a transparent picture when the font did not load.
    QPixmap Glyph(char16_t glyph, QSize size, const QColor& colour, double scale) const;

private:
    IconFont();
    QString family_;
};

// Shows `glyph` on the button at 12 pixels in the icon font, with a tool tip.
void SetIconFontGlyph(QAbstractButton* button, char16_t glyph, const QString& toolTip);

}  // namespace vopa
