#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "base/task/thread_runner.h"
#include "media/bitmap_buffer.h"
#include "protocol/data_buffer.h"
#include "protocol/monitor_info.h"
#include "protocol/rd_client_callbacks_interface.h"
#include "protocol/rd_pointer.h"
#include "transport/session_update_handler.h"

namespace vopa {

// What a session's protocol client and session manager report, as signals.
// Both call in on the session pump; every report is copied into a task for
// the GUI runner and emitted there, while this object lives. Decoded frames
// are also emitted at once on the thread that delivers them.
class RDClientEvents : public RDClientCallbacksInterface, public SessionUpdateHandler {
public:
    explicit RDClientEvents(ThreadRunner* guiRunner);
    RDClientEvents(const RDClientEvents&) = delete;
    RDClientEvents& operator=(const RDClientEvents&) = delete;
    // On the GUI thread: reports still queued for it are dropped.
    ~RDClientEvents() override;

    void OnRDError(RDClientBase* sender, int32_t code, int32_t subcode, const char* text) override;
    // Reads the sender's displays and selected id on the calling thread.
    void OnDisplaysChanged(RDClientBase* sender) override;
    void OnPointerChanged(RDClientBase* sender, const std::string& id, std::shared_ptr<RDPointer> pointer) override;
    void OnPointerSelected(RDClientBase* sender, const std::string& id) override;
    void OnServerInitialized(RDClientBase* sender) override;
    void OnRemoteClipboardAvailable(RDClientBase* sender, uint32_t formats) override;
    void OnRemoteClipboardData(RDClientBase* sender, const void* data, size_t size, uint32_t format) override;
    void OnLocalClipboardRequested(RDClientBase* sender, uint32_t format) override;

    void OnSessionState(SessionManager* manager, _SessionState state) override;
    void OnSessionError(SessionManager* manager, TransportBase* transport, int event, const char* detail) override;

    // Re-emissions of the protocol client's own signals, which the session connects.
    void OnFrame(const BitmapBuffer& frame);
    void OnAudioListsChanged();
    void OnMediaStreamsChanged();

    signals::signal<void(_SessionState)> sessionStateChanged;
    signals::signal<void(int32_t transportType, int32_t error, std::string detail)> sessionError;
    signals::signal<void(int32_t code, int32_t subcode, std::string text)> rdError;
    signals::signal<void(BitmapBuffer)> frameOnGui;
    signals::signal<void(BitmapBuffer)> frameOnPump;
    signals::signal<void(std::vector<MonitorInfo> displays, std::string selectedId)> displaysChanged;
    signals::signal<void()> serverInitialized;
    signals::signal<void(uint32_t formats)> remoteClipboardAvailable;
    signals::signal<void(std::shared_ptr<DataBuffer> data, uint32_t format)> remoteClipboardData;
    signals::signal<void(uint32_t format)> localClipboardRequested;
    signals::signal<void(std::string id, std::shared_ptr<RDPointer> pointer)> pointerChanged;
    signals::signal<void(std::string id)> pointerSelected;
    signals::signal<void()> audioListsChanged;
    signals::signal<void()> mediaStreamsChanged;

private:
    template <typename F>
    void OnGui(F emit) {
        connections_.Async(std::move(emit))();
    }

    // Last, so that it goes first: no queued report runs once it is gone.
    SignalConnections connections_;
};

}  // namespace vopa
