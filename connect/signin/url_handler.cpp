/*
 * Turns the platform's file-open events into connectCodeReceived signals. Other event types go to
 * the base filter, and links of other schemes are left to the watched object. The signal is raised
 * inside the filter call, so directly connected slots finish before the event counts as consumed.
 */
#include "connect/signin/url_handler.h"

#include <QFileOpenEvent>
#include <QUrl>

#include <map>

#include "base/logging/log.h"
#include "base/strings/string_util.h"
#include "base/strings/url.h"

namespace vopa {
namespace {

const QString kScheme = QStringLiteral("vdz");
const std::string kInviteKey = "invite";

const std::shared_ptr<LogComponent>& Log() {
    static const std::shared_ptr<LogComponent> log = Logger::Instance()->GetComponent("vdz");
    return log;
}

}  // namespace

UrlHandler& UrlHandler::Instance() {
    static UrlHandler* const handler = new UrlHandler;  // lives until the process ends
    return *handler;
}

bool UrlHandler::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FileOpen) return QObject::eventFilter(watched, event);
    const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
    if (url.isEmpty() || url.scheme() != kScheme) return false;

    const std::string text = url.toString().toStdString();
    VOPA_LOG(Log(), LogLevel::Sensitive, "Url to handle: {}", text);
    const std::vector<std::string> pieces = SplitString(text, "?");
    if (pieces.size() > 1) {
        std::map<std::string, std::string> query;
        Url::QueryItems(pieces[1], query);
        const auto invite = query.find(kInviteKey);
        if (invite != query.end()) {
            VOPA_LOG(Log(), LogLevel::Sensitive, "Invite parameter is : {}", invite->second);
            // An item without a value is announced too, as an empty code.
            Q_EMIT connectCodeReceived(invite->second);
        }
    }
    return true;
}

}  // namespace vopa
