/*
 * Registers itself with QDesktopServices for each scheme and unregisters on destruction.
 */
#include "ui/testing/link_recorder.h"

#include <QDesktopServices>

namespace vopa::testing {

LinkRecorder::LinkRecorder(QStringList schemes) : schemes_(std::move(schemes)) {
    // Qt finds the slot by this name at run time, so renaming Open means changing the string too.
    for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "Open");
}

LinkRecorder::~LinkRecorder() {
    for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
}

void LinkRecorder::Open(const QUrl& url) { opened << url; }

}  // namespace vopa::testing
