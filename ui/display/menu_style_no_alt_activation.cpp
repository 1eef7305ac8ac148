/*
 * Answers one style hint with 0 for all widgets and passes the others to the proxied style, so the
 * rest of the style's behaviour stays.
 */
#include "ui/display/menu_style_no_alt_activation.h"

namespace vopa {

MenuStyleNoAltActivation::~MenuStyleNoAltActivation() = default;

int MenuStyleNoAltActivation::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                        QStyleHintReturn* returnData) const {
    if (hint == QStyle::SH_MenuBar_AltKeyNavigation) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

}  // namespace vopa
