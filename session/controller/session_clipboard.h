#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

#include "base/signals/signal_connections.h"

class DataBuffer;
class QClipboard;
class QMimeData;
class RDClientBase;

namespace vopa {

class LogComponent;
class RDSession;

// The clipboard of one session, both ways, over the application's clipboard
// on the GUI thread. The local clipboard is offered to the host when it
// changed since the last look, which its controller takes when a window of
// the session becomes active and at the first picture; the host's offers
// are fetched while a window of the session is active, and its contents
// written here. Formats are bits: 0x1 text, 0x2 HTML, 0x4 RTF.
class SessionClipboard {
public:
    static constexpr char kRtfMimeType[] = "text/rtf";
    // Also read as RTF.
    static constexpr char kRtfMimeTypeAlias[] = "application/rtf";

    struct Conditions {
        std::function<bool()> firstFrameReceived;
        std::function<bool()> windowActive;
    };

    // Follows the session's clipboard events.
    SessionClipboard(const std::shared_ptr<LogComponent>& controllerLog, RDSession& session, QClipboard& clipboard,
                     Conditions conditions);
    SessionClipboard(const SessionClipboard&) = delete;
    SessionClipboard& operator=(const SessionClipboard&) = delete;

    // Offers the local clipboard if it changed since the last call, except
    // when it holds what this session wrote.
    void OnLocalClipboardChanged();
    // The formats the local clipboard holds.
    uint32_t ReadLocalClipboard() const;
    // The host asked for one format: the local content of it, or an empty
    // buffer when the clipboard does not hold it.
    void SendLocalClipboard(uint32_t format);
    void OnRemoteClipboardAvailable(uint32_t formats);
    void OnRemoteClipboardData(const std::shared_ptr<DataBuffer>& buffer, uint32_t format);

private:
    // The protocol client while the session manager is connected.
    RDClientBase* ConnectedProtocol() const;
    bool HoldsOwnWrite() const;
    void Write(std::unique_ptr<QMimeData> data);

    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<LogComponent> sessionLog_;
    RDSession& session_;
    QClipboard& clipboard_;
    const Conditions conditions_;
    // Changes of the clipboard, counted as they are announced, and the
    // count at the last look.
    uint32_t changes_ = 0;
    uint32_t seenChanges_ = 0xFFFFFFFF;
    // Ends the clipboard's notifications to us.
    QObject notificationContext_;
    SignalConnections connections_;
};

}  // namespace vopa
