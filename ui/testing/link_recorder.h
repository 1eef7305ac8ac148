#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace vopa::testing {

// Takes the place of the desktop's handlers of `schemes` while it lives and
// records every address opened with them, so no browser or file manager
// starts in a test.
class LinkRecorder : public QObject {
    Q_OBJECT

public:
    explicit LinkRecorder(QStringList schemes = {"https"});
    ~LinkRecorder() override;

    QList<QUrl> opened;

public Q_SLOTS:
    void Open(const QUrl& url);

private:
    const QStringList schemes_;
};

}  // namespace vopa::testing
