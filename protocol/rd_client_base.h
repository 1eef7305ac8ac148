#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/signals/signal.h"
#include "media/bitmap_buffer.h"
#include "protocol/data_buffer.h"
#include "protocol/monitor_info.h"
#include "protocol/rd_directional_info.h"
#include "protocol/rd_remote_server_info.h"
#include "protocol/stream_info.h"
#include "transport/protocol_base.h"

class RDClientCallbacksInterface;

namespace vopa {
class BitmapStorageFactory;
struct RDClientAudioStreamPuller;
class MultiPartnerControl;
class RDAudioSource;
}  // namespace vopa

// Key actions of SendKey and SendKeyCode; both bits mean a press, then a release.
enum RDKeyAction : uint32_t {
    kRDKeyRelease = 0x1,
    kRDKeyPress = 0x2,
};

// The directions an action asks for, in the order they are sent: true a press.
std::vector<bool> RDKeyDirections(uint32_t action);

// A remote-desktop protocol client as the session, its controller, the
// session menus and the display windows drive it. Operations that act may be
// called on the GUI thread; each client moves the work to its session pump.
// The getters may be called on any thread.
class RDClientBase : public ProtocolBase {
public:
    RDClientBase() = default;
    RDClientBase(const RDClientBase&) = delete;
    RDClientBase& operator=(const RDClientBase&) = delete;
    ~RDClientBase() override = default;

    int TransportReady(TransportBase* /*transport*/) override { return 0; }
    // Asks the remote side for a picture update.
    virtual void RequestUpdate() {}

    // A complete record as last published; any thread.
    virtual _RDRemoteServerInfo GetRemoteServerInfo() = 0;
    // Lock bits: 0x1 Caps Lock, 0x2 Num Lock, 0x4 Scroll Lock.
    virtual void SyncKeyLockStates(uint32_t mask, uint32_t state) = 0;
    virtual void SetKeyboardLayout(int32_t layoutId) = 0;
    virtual void SendMouseEvent(const double position[2], uint32_t state) = 0;
    // Without a pen and tablet detail of its own, the plain mouse event.
    virtual void SendMouseEvent(const double position[2], uint32_t state, const vopa::RDDirectionalInfo& /*info*/) {
        SendMouseEvent(position, state);
    }
    virtual void SendScroll(const double /*delta*/[2], bool /*flag*/) {}
    virtual void SendTouchEvent(const std::vector<RDTouchPoint>& touches) = 0;
    // A remote key code and RDKeyAction bits.
    virtual void SendKey(uint32_t keyCode, uint32_t action) = 0;
    virtual void SendKeyCode(int32_t scanCode, uint32_t keyCode, uint32_t action) = 0;
    virtual void SetScreenUpdatesSuppressed(bool suppressed) = 0;
    virtual void SetColorDepth(int32_t depth) = 0;
    virtual void LockScreen(bool lock) = 0;
    virtual void SetScaleFactor(double factor) = 0;
    virtual void SetVirtualDisplays(const VirtualDisplaySet& /*displays*/) {}
    // Clipboard type bits: 0x1 text, 0x2 HTML, 0x4 RTF.
    virtual void NotifyLocalDataAvailable(uint32_t types) = 0;
    virtual void RequestRemoteData(uint32_t types) = 0;
    virtual void SendLocalData(std::shared_ptr<DataBuffer> data, uint32_t types) = 0;
    virtual void SetMonitorLayout(const std::vector<MonitorInfo>& /*layout*/) {}
    // Withdraws the requested layout: the host returns to its own.
    virtual void SelectDisplay() {}
    virtual std::vector<MonitorInfo> GetDisplays() = 0;
    virtual void SetCapturedDisplay(const std::string& displayId) = 0;
    virtual std::string GetSelectedDisplayId() = 0;
    virtual std::shared_ptr<vopa::MultiPartnerControl> GetMultiPartnerControl() { return {}; }
    virtual std::shared_ptr<vopa::RDClientAudioStreamPuller> GetAudioStreamPuller() { return {}; }
    // Attaches the viewer's own audio; false when the client cannot send it.
    virtual bool SetAudioOutput(std::shared_ptr<vopa::RDAudioSource> /*source*/) { return false; }
    virtual int32_t GetMaxAudioChannels() { return 2; }
    virtual bool SetVideoEncoder(const std::string& /*streamId*/, const std::string& /*encoderName*/) {
        return false;
    }
    virtual std::vector<HostVideoEncoder> GetVideoEncoders() { return {}; }
    virtual std::vector<LocalVideoDecoder> GetVideoDecoders() { return {}; }
    virtual std::vector<MediaStreamInfo> GetMediaStreams() { return {}; }
    virtual void SetPixelFormat(const std::string& /*streamId*/, int32_t /*pixelFormat*/) {}
    virtual std::vector<AudioCaptureDevice> GetAudioCaptureDevices() { return {}; }
    virtual std::vector<AudioTrackSource> GetAudioTrackSources() { return {}; }
    virtual void SetAudioCaptureDevice(const std::string& /*streamId*/, const std::string& /*deviceId*/) {}
    virtual void SetAudioCodec(const std::string& /*streamId*/, int32_t /*codec*/) {}
    virtual void SendUsbRedirectorMessage(const std::string& /*payload*/) {}
    // Where decoded frames get their storage; used from the next TransportReady.
    virtual void SetBitmapStorageFactory(std::shared_ptr<vopa::BitmapStorageFactory> factory) = 0;
    // The session's pointer cache dropped the image of `id`: a later
    // selection of it must ask the remote side again.
    virtual void ForgetPointer(const std::string& /*id*/) {}

    // Where the client reports; set by the session before the transport
    // chain starts and cleared before the client is deleted.
    RDClientCallbacksInterface* callbacks = nullptr;
    // One emission per decoded frame, on the thread that decoded it.
    signals::signal<void(vopa::BitmapBuffer)> frameDecoded;
    // The host's audio capture devices or track sources changed; pump thread.
    signals::signal<void()> audioListsChanged;
    // GetMediaStreams changed; on the statistics thread.
    signals::signal<void()> mediaStreamsChanged;
};
