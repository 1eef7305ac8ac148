/*
 * Builds the label's rich text by three replacements whose order matters.
 */
#include "ui/display/status_bar_text.h"

#include <QRegularExpression>

namespace vopa {

QString FormatStatusBarText(const std::string& text) {
    static const QRegularExpression kBracketed("<(.+?)>");
    QString shown = QString::fromStdString(text);
    // Spaces go first, because the font tag added next contains one that must stay.
    shown.replace(' ', "&nbsp;");
    shown.replace(kBracketed, "<font color=\"red\">\\1</font>");
    // Breaks go last, or the pattern would take a break tag for a bracketed phrase.
    shown.replace('\n', "<br/>");
    return shown;
}

}  // namespace vopa
