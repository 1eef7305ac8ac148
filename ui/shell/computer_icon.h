#pragma once

#include <QIcon>
#include <QPixmap>

namespace vopa {

class ServerContact;

// The tile picture of a computer: its own "Icon" resource under ":/icons/"
// or its OS picture, tinted by the list's rules, on white (grey when
// selected) with room for the caption, and a red dot while others are
// connected.
QIcon ContactIcon(const ServerContact& contact, bool othersConnected);

// The online and offline dots of the status column.
struct StatusPixmaps {
    QPixmap online;
    QPixmap offline;
};
// Both empty when the icon font did not load.
StatusPixmaps BuildStatusPixmaps();

// Registers the shell's pictures (computer icons, about icon).
void InitShellResources();

}  // namespace vopa
