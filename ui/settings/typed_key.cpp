/*
 * Reads the code point at one end of a text, going through UCS-4 first so that a surrogate pair is
 * never cut in half.
 */
#include "ui/settings/typed_key.h"

#include <QChar>
#include <QVector>

namespace vopa {

QString LastCharacterUpperCased(const QString& text) {
    const QVector<uint> characters = text.toUcs4();
    if (characters.isEmpty()) return {};
    const uint upper = QChar::toUpper(characters.back());
    return QString::fromUcs4(&upper, 1);
}

uint32_t KeyCodeOfText(const QString& text) {
    const QVector<uint> characters = text.toUcs4();
    return characters.isEmpty() ? 0 : QChar::toLower(characters.front());
}

}  // namespace vopa
