#pragma once

#include <QProxyStyle>

namespace vopa {

// The application style without Alt moving the focus into a menu bar, so
// that a lone Alt reaches the remote computer.
class MenuStyleNoAltActivation : public QProxyStyle {
public:
    MenuStyleNoAltActivation() = default;
    ~MenuStyleNoAltActivation() override;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};

}  // namespace vopa
