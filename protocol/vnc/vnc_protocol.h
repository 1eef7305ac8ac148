#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/task/tracked_runner.h"
#include "media/bitmap_buffer.h"
#include "protocol/rd_client_base.h"
#include "protocol/vnc/vnc_context.h"
#include "protocol/vnc/vnc_dirty_rects.h"
#include "transport/transport_base.h"

class MessagePump;
class SslTransport;
struct evbuffer;
struct evbuffer_cb_entry;
struct evbuffer_cb_info;

namespace vopa {

class LogComponent;
struct ArdKeyboardLayout;

// The VNC (RFB) client behind the protocol-client interface: it feeds the
// transport's bytes to one RFB context, answers the context's callbacks,
// runs TLS under the context when its security asks for it, and turns the
// session's input, clipboard and display choices into RFB messages. Apple
// servers get their extensions (pasteboard, display selection, encrypted
// ARD input with keyboard layouts). Everything that touches the context runs
// on the session pump; calls from other threads are posted there and do
// nothing once the client is gone.
class VNCProtocol : public RDClientBase, public TransportUpdateHandler, private VncContextCallbacks {
public:
    explicit VNCProtocol(const std::shared_ptr<LogComponent>& parentLog);
    VNCProtocol(const VNCProtocol&) = delete;
    VNCProtocol& operator=(const VNCProtocol&) = delete;
    ~VNCProtocol() override;

    // The session pump, right after construction; the TLS layer runs on its
    // event base.
    void SetMessagePump(MessagePump* pump);
    // Before the transport is ready. False when either is too long for RFB
    // security.
    bool SetCredentials(std::string_view userName, std::string_view password);
    // The name the server's certificate must carry for the certificate-checked
    // VeNCrypt subtypes.
    void SetHostName(std::string hostName) { hostName_ = std::move(hostName); }

    int TransportReady(TransportBase* transport) override;
    void Disconnect(bool userInitiated) override;
    int Consume(evbuffer* input, evbuffer* output) override;
    void RequestUpdate() override;

    _RDRemoteServerInfo GetRemoteServerInfo() override;
    void SyncKeyLockStates(uint32_t mask, uint32_t state) override;
    void SetKeyboardLayout(int32_t layoutId) override;
    void SendMouseEvent(const double position[2], uint32_t state) override;
    void SendTouchEvent(const std::vector<RDTouchPoint>& touches) override;
    void SendKey(uint32_t keyCode, uint32_t action) override;
    void SendKeyCode(int32_t scanCode, uint32_t keyCode, uint32_t action) override;
    void SetScreenUpdatesSuppressed(bool suppressed) override;
    void SetColorDepth(int32_t depth) override;
    void LockScreen(bool lock) override;
    void SetScaleFactor(double factor) override;
    void NotifyLocalDataAvailable(uint32_t types) override;
    void RequestRemoteData(uint32_t types) override;
    void SendLocalData(std::shared_ptr<DataBuffer> data, uint32_t types) override;
    std::vector<MonitorInfo> GetDisplays() override;
    void SetCapturedDisplay(const std::string& displayId) override;
    std::string GetSelectedDisplayId() override;
    void SetBitmapStorageFactory(std::shared_ptr<BitmapStorageFactory> factory) override;

    // The embedded TLS transport's reports.
    void OnTransportStateChanged(TransportBase* transport, int state, int error) override;

    // The RFB state, for tests on the pump thread.
    const VncContext& context() const { return context_; }

private:
    // Runs `task` now on the pump thread, else posts it there.
    void OnPump(ThreadRunner::Task task);
    // Posts `task` to the pump; dropped once this client is gone.
    void Post(ThreadRunner::Task task);
    bool OnPumpNow() const;

    int ConsumeInput(evbuffer* input);
    void StartTls();
    static void OnTlsInput(evbuffer* buffer, const evbuffer_cb_info* info, void* protocol);
    void ConsumeTlsInput(evbuffer* buffer);
    void FailTls();
    // Unhooks the TLS layer from the lower buffers, without a report.
    void StopTls();
    void ReportError(int32_t code, int32_t subcode, const char* text);
    void PublishServerInfo();
    void PublishDisplays();
    void EmitFrame();

    void ProcessKey(uint32_t keyCode, uint32_t action);
    void SendArdModifiers(uint32_t state);
    void ProcessMouseEvent(uint32_t state, int32_t x, int32_t y);
    void ApplyScreenUpdatesSuppressed(bool suppressed);
    void ApplyColorDepth(int32_t depth);
    void ApplyLockScreen(bool lock);
    void ApplyCapturedDisplay(const std::string& displayId);
    void SetStreaming(bool on);
    void ApplyLocalDataAvailable(uint32_t types);
    void ApplyRequestRemoteData(uint32_t types);
    void ApplySendLocalData(const DataBuffer& data, uint32_t types);
    void OnRemotePasteboard(const uint8_t* bytes, size_t length);

    // VncContextCallbacks.
    void OnError(int32_t code) override;
    void OnServerInitDone() override;
    void OnStartTls() override;
    int32_t Send(const uint8_t* bytes, size_t length) override;
    int32_t InitFramebuffer(int32_t width, int32_t height, int32_t formatCode) override;
    void GetRectBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t** pixels, int32_t* stride,
                       int32_t* bytesPerPixel) override;
    void OnRectUpdated(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void OnDisplaysChanged() override;
    void OnServerCutText(const char* text, size_t length) override;
    void OnPasteboard(const uint8_t* bytes, size_t length) override;
    void OnCursor(int32_t hotX, int32_t hotY, int32_t width, int32_t height, const uint8_t* pixels,
                  const uint8_t* mask) override;

    const std::shared_ptr<LogComponent> log_;
    MessagePump* pump_ = nullptr;
    std::string hostName_;

    // Pump thread.
    BitmapBuffer framebuffer_;
    evbuffer* lowerInput_ = nullptr;
    evbuffer* lowerOutput_ = nullptr;
    VncContext context_;
    bool errorReported_ = false;
    bool tlsActive_ = false;
    bool tlsStartPending_ = false;
    std::unique_ptr<SslTransport> tls_;
    evbuffer* tlsInput_ = nullptr;
    evbuffer_cb_entry* tlsInputHook_ = nullptr;
    bool lockRequested_ = false;
    uint32_t buttonMask_ = 0;
    uint32_t modifierState_ = 0;
    std::string remoteCutText_;
    const ArdKeyboardLayout* keyboardLayout_ = nullptr;
    VncDirtyRects dirtyRects_;
    std::string lockScreenMessage_;

    // What other threads read, copied under the mutex on the pump.
    mutable std::mutex publishedMutex_;
    _RDRemoteServerInfo serverInfo_;
    std::vector<MonitorInfo> displays_;
    std::string selectedDisplayId_;
    std::shared_ptr<BitmapStorageFactory> storageFactory_;

    // Posted tasks; reset first in the destructor.
    std::mutex tasksMutex_;
    TrackedRunner tasks_;
};

}  // namespace vopa
