#pragma once

#include <QObject>

#include <string>

class QEvent;

namespace vopa {

// Picks invitation links of the "vdz" scheme out of file-open events and
// announces the code of their "invite" query item. Meant to be installed as
// an event filter where the platform delivers opened links.
class UrlHandler : public QObject {
    Q_OBJECT

public:
    // The process's handler, made on first use.
    static UrlHandler& Instance();

    // Consumes every file-open event of a "vdz" link, with or without a code.
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void connectCodeReceived(std::string code);
};

}  // namespace vopa
