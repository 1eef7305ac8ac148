/*
 * Carries clipboard contents between the local desktop and the host of one session. Local changes
 * are only counted when they happen; OnLocalClipboardChanged later compares the count and offers
 * the host the formats at hand, and the bytes follow when the host requests one format. In the
 * other direction the host announces formats, they are requested if the window is active, and the
 * data that arrives is written to the local clipboard. That write is tagged with its session,
 * which keeps it from being offered back to the same host.
 */
#include "session/controller/session_clipboard.h"

#include <QClipboard>
#include <QMimeData>
#include <QTextCodec>
#include <QTextDocument>
#include <QVariant>

#include <string_view>
#include <utility>

#include "base/logging/log.h"
#include "base/logging/log_component.h"
#include "base/strings/rtf_text.h"
#include "protocol/data_buffer.h"
#include "protocol/rd_client_base.h"
#include "session/rd_session.h"

namespace vopa {
namespace {

// These are single bits, so an announcement can combine them: RTF with plain text is 0x4 | 0x1 =
// 5. Data itself travels under exactly one of them.
constexpr uint32_t kText = 0x1;
constexpr uint32_t kHtml = 0x2;
constexpr uint32_t kRtf = 0x4;

// Marks the contents a session wrote with that session's clipboard, so that
// it is not offered back to the host it came from (other sessions offer it).
constexpr char kWriterProperty[] = "vopaClipboardWriter";

// Prefers the main MIME type and falls back to the alias. With neither present the result is an
// empty array, so callers check HasRtf first.
QByteArray RtfOf(const QMimeData& data) {
    if (data.hasFormat(SessionClipboard::kRtfMimeType)) return data.data(SessionClipboard::kRtfMimeType);
    return data.data(SessionClipboard::kRtfMimeTypeAlias);
}

bool HasRtf(const QMimeData& data) {
    return data.hasFormat(SessionClipboard::kRtfMimeType) || data.hasFormat(SessionClipboard::kRtfMimeTypeAlias);
}

}  // namespace

SessionClipboard::SessionClipboard(const std::shared_ptr<LogComponent>& controllerLog, RDSession& session,
                                   QClipboard& clipboard, Conditions conditions)
    : log_(controllerLog->CreateChild("rdc_clip")),
      sessionLog_(session.log()->CreateSubComponent("clip")),
      session_(session),
      clipboard_(clipboard),
      conditions_(std::move(conditions)),
      connections_("rdc_clip", session.guiRunner()) {
    // Only counts, since the signal may come when nothing can be offered yet. The context object
    // ties the connection's life to its own, so the lambda isn't called after it is destroyed.
    QObject::connect(&clipboard_, &QClipboard::dataChanged, &notificationContext_, [this] { ++changes_; });
    RDClientEvents& events = *session_.events();
    connections_.ConnectAsync(events.remoteClipboardAvailable,
                              [this](uint32_t formats) { OnRemoteClipboardAvailable(formats); });
    connections_.ConnectAsync(events.remoteClipboardData,
                              [this](const std::shared_ptr<DataBuffer>& buffer, uint32_t format) {
                                  OnRemoteClipboardData(buffer, format);
                              });
    connections_.ConnectAsync(events.localClipboardRequested, [this](uint32_t format) { SendLocalClipboard(format); });
}

void SessionClipboard::OnLocalClipboardChanged() {
    // Returns before the change is marked as seen, so something copied before the first picture is
    // still offered by a later call.
    if (!conditions_.firstFrameReceived()) return;
    if (changes_ == seenChanges_) return;
    // Marked before the checks below, so contents that are this session's own or have no usable
    // format are examined once per change and not on every call.
    seenChanges_ = changes_;
    if (HoldsOwnWrite()) return;
    const uint32_t formats = ReadLocalClipboard();
    // Contents with none of the three formats, such as a bare image, are not announced.
    if (formats == 0) return;
    VOPA_LOG_DEBUG(sessionLog_, "Local Clipboard available: {}", formats);
    if (RDClientBase* protocol = ConnectedProtocol()) protocol->NotifyLocalDataAvailable(formats);
}

uint32_t SessionClipboard::ReadLocalClipboard() const {
    const QMimeData* data = clipboard_.mimeData();
    if (!data) return 0;
    uint32_t formats = 0;
    if (HasRtf(*data)) {
        VOPA_LOG_DEBUG(log_, "Local clipboard content has RTF");
        formats = kRtf;
    }
    if (data->hasHtml()) {
        VOPA_LOG_DEBUG(log_, "Local clipboard content has html");
        formats |= kHtml;
    }
    if (data->hasText()) {
        VOPA_LOG_DEBUG(log_, "Local clipboard content has text");
        formats |= kText;
    }
    return formats;
}

// Answers a request for one format. The clipboard may have changed since the offer, so the format
// is looked up again; if it is gone, an empty buffer is sent and the host still gets its answer.
void SessionClipboard::SendLocalClipboard(uint32_t format) {
    auto buffer = std::make_shared<DataBuffer>();
    if (const QMimeData* data = clipboard_.mimeData()) {
        QByteArray bytes;
        if (format == kText && data->hasText()) {
            bytes = data->text().toUtf8();
        } else if (format == kHtml && data->hasHtml()) {
            bytes = data->html().toUtf8();
        } else if (format == kRtf && HasRtf(*data)) {
            bytes = RtfOf(*data);
        }
        if (!buffer->Assign(bytes.constData(), static_cast<size_t>(bytes.size())))
            VOPA_LOG_WARN(log_, "Local clipboard of {} bytes is too large - sending it empty", bytes.size());
    }
    VOPA_LOG_DEBUG(sessionLog_, "Sending local clipboard: {}", format);
    if (RDClientBase* protocol = ConnectedProtocol()) protocol->SendLocalData(std::move(buffer), format);
}

void SessionClipboard::OnRemoteClipboardAvailable(uint32_t formats) {
    VOPA_LOG_DEBUG(log_, "Remote clipboard available: {}", formats);
    // Data is fetched only while the window is active, and only if at least one known format is
    // offered. An announcement that arrives while it is inactive is dropped here, not kept for
    // later.
    if (!conditions_.windowActive() || (formats & (kText | kHtml | kRtf)) == 0) return;
    VOPA_LOG_DEBUG(sessionLog_, "Getting Remote Clipboard: {}", formats);
    if (RDClientBase* protocol = ConnectedProtocol()) protocol->RequestRemoteData(formats);
}

void SessionClipboard::OnRemoteClipboardData(const std::shared_ptr<DataBuffer>& buffer, uint32_t format) {
    // A null buffer is treated like an empty one, which then writes empty contents for a known
    // format.
    const size_t size = buffer ? buffer->size() : 0;
    VOPA_LOG_DEBUG(log_, "Got remote clip data: {} {} bytes", format, size);
    const QByteArray bytes =
        size ? QByteArray(reinterpret_cast<const char*>(buffer->data()), static_cast<int>(size)) : QByteArray();
    auto data = std::make_unique<QMimeData>();
    // The format is compared as a whole, not as a mask: a combined value such as 5 matches no
    // branch and leaves the local clipboard untouched.
    if (format == kText) {
        data->setText(QString::fromUtf8(bytes));
    } else if (format == kRtf) {
        data->setData(kRtfMimeType, bytes);
        // A plain text version goes along with the RTF, for programs that can't paste rich text.
        // The HTML branch does the same through QTextDocument.
        const std::string text = RtfToText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        data->setText(QString::fromStdString(text));
    } else if (format == kHtml) {
        // The host sends HTML as UTF-8 unless the document names its charset.
        const QString html = QTextCodec::codecForHtml(bytes, QTextCodec::codecForName("UTF-8"))->toUnicode(bytes);
        QTextDocument document;
        document.setHtml(html);
        data->setHtml(html);
        data->setText(document.toPlainText());
    } else {
        VOPA_LOG_DEBUG(log_, "Dropping remote clip data of unknown format {}", format);
        return;
    }
    Write(std::move(data));
}

// Null unless the session is connected, so callers must test the result before use.
RDClientBase* SessionClipboard::ConnectedProtocol() const {
    return session_.IsConnected() ? session_.protocol() : nullptr;
}

// Owning the clipboard only shows that this application wrote it. The tag tells its sessions
// apart, so text fetched by one session can still be offered by another. Contents without the tag
// give an invalid QVariant, which doesn't match.
bool SessionClipboard::HoldsOwnWrite() const {
    if (!clipboard_.ownsClipboard()) return false;
    const QMimeData* data = clipboard_.mimeData();
    return data && data->property(kWriterProperty) == QVariant::fromValue(reinterpret_cast<quintptr>(this));
}

void SessionClipboard::Write(std::unique_ptr<QMimeData> data) {
    // The object's address serves purely as an identity to compare; it is never turned back into a
    // pointer. It has to be set before the data is handed over below.
    data->setProperty(kWriterProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    // The clipboard takes the data over.
    clipboard_.setMimeData(data.release());
}

}  // namespace vopa
