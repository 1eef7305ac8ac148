/*
 * Runs one VNC session between a byte transport and the client's callbacks. Incoming bytes, plain
 * or decrypted by a TLS layer started mid-stream, go through ConsumeInput into the protocol
 * context, which calls back here to fill the framebuffer, publish state and hand on clipboard,
 * cursor and error events. Client calls travel the other way: they move to the pump thread, become
 * protocol messages there and leave through Send. Values read by the getters sit behind
 * publishedMutex_ and the task queue behind tasksMutex_, while the context and input state have no
 * lock and rely on the pump thread. The pump must be set before calls can be posted or TLS
 * started.
 */
#include "protocol/vnc/vnc_protocol.h"

#include <event2/buffer.h>
#include <fmt/format.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/logging/log.h"
#include "base/logging/log_component.h"
#include "base/pump/message_pump.h"
#include "base/streams/growable_memory_stream.h"
#include "media/bitmap_storage_factory.h"
#include "protocol/data_buffer.h"
#include "protocol/rd_client_callbacks_interface.h"
#include "protocol/rd_pointer.h"
#include "protocol/vnc/ard_keyboard_layouts.h"
#include "protocol/vnc/mac_pasteboard.h"
#include "protocol/vnc/vnc_client_messages.h"
#include "protocol/vnc/vnc_connection.h"
#include "protocol/vnc/vnc_logs.h"
#include "protocol/vnc/vnc_modifier_keys.h"
#include "protocol/vnc/vnc_security.h"
#include "session/keys/case_maps.h"
#include "transport/socket/ssl_transport.h"

namespace vopa {
namespace {

// Marks a code that already holds an X keysym: 0x200ff08 is the flag plus 0xff08. ProcessKey
// treats codes without the flag as characters and may turn them to upper case.
constexpr uint32_t kKeysymFlag = 0x2000000;
constexpr uint32_t kAltL = 0x200ffe9;
constexpr uint32_t kAltR = 0x200ffea;
constexpr uint32_t kMetaL = 0x200ffe7;
constexpr uint32_t kMetaR = 0x200ffe8;

// Mouse state bits of the interface.
constexpr uint32_t kMousePress = 0x1;
constexpr uint32_t kMouseRelease = 0x2;
constexpr uint32_t kMouseLeft = 0x4;
constexpr uint32_t kMouseRight = 0x8;
constexpr uint32_t kMouseMiddle = 0x10;
constexpr uint32_t kWheelUp = 0x20;
constexpr uint32_t kWheelDown = 0x40;
// RFB buttons 4 and 5, the vertical wheel.
constexpr uint32_t kRfbWheelButtons = 0x8 | 0x10;

// Clipboard format bits of the callbacks.
constexpr uint32_t kClipText = 1;
constexpr uint32_t kClipRtf = 4;
constexpr uint32_t kClipPasteboard = 8;

// Limit given to the stream a pasteboard is written into: 16 << 20 = 16,777,216.
constexpr uint64_t kMaxPasteboardWrite = 16u << 20;
constexpr uint8_t kPasteboardRequest = 0x0B;
constexpr uint8_t kDisplaySelection = 0x0D;

// Control characters become flagged keysyms, so that ProcessKey strips the flag and sends 0xff08
// for BackSpace instead of the character code 8.
uint32_t RemapKey(uint32_t keyCode) {
    switch (keyCode) {
    case 8: return 0x200ff08;   // BackSpace
    case 10: return 0x200ff0d;  // Return
    case 9: return 0x200ff09;   // Tab
    default: return keyCode;
    }
}

// Codes without a case of their own, 1 and 2 among them, fall back to 16-bit colour.
int32_t ColourModeOf(int32_t colorDepthCode) {
    switch (colorDepthCode) {
    case 0: return kVncColourIndexed8;
    case 3: return kVncColour32;
    case 4: return kVncColourGrey8;
    case 5: return kVncColourGrey64;
    default: return kVncColour16;
    }
}

// Reads the four id bytes as little-endian, starting from the highest: bytes 2b 01 00 00 give
// 0x12b. The published display ids and the lookup in ApplyCapturedDisplay both rest on this value,
// so they must keep using the same byte order.
uint32_t DisplayIdOf(const VncAppleDisplay& display) {
    uint32_t id = 0;
    for (int i = 3; i >= 0; --i) id = id << 8 | display.id[i];
    return id;
}

// The server keeps positions in 16 bits: a position outside the picture
// goes to its nearest edge, never wraps around to the far side. Before
// there is a picture, the edges are those of the 16 bits.
int32_t ClampToSide(int32_t position, int32_t side) {
    // With a side of 1920, 2000 becomes 1919 and -5 becomes 0; with a side of 0 the upper edge is
    // 65535.
    return std::clamp(position, 0, side > 0 ? side - 1 : 0xFFFF);
}

}  // namespace

// The context keeps a raw pointer to this object for its callbacks, so the object must stay at one
// address for as long as the context lives. serverInfo_ gets a default so that GetRemoteServerInfo
// has an answer before the handshake is done.
VNCProtocol::VNCProtocol(const std::shared_ptr<LogComponent>& parentLog) : log_(parentLog->CreateChild("vnc")) {
    vnc_context_init(&context_);
    context_.shared = 1;
    context_.callbacks = this;
    serverInfo_ = {1, 2, 0, 0, 0};
}

// The order matters. Queued tasks capture this, so the queue is reset first; StopTls needs the TLS
// layer and its input buffer alive to take its hook off; the context goes last, since bytes
// arriving through that hook would be fed to it.
VNCProtocol::~VNCProtocol() {
    {
        std::lock_guard lock(tasksMutex_);
        tasks_.Reset();
    }
    StopTls();
    tls_.reset();
    vnc_context_destroy(&context_);
}

// The pump must not be null, as its event base is used at once, and it is held as a plain pointer,
// so it must outlive its use here. The TLS layer is only created here, not connected.
void VNCProtocol::SetMessagePump(MessagePump* pump) {
    pump_ = pump;
    {
        std::lock_guard lock(tasksMutex_);
        tasks_.SetRunner(pump);
    }
    tls_ = std::make_unique<SslTransport>(log_, pump->GetEventBase());
}

bool VNCProtocol::SetCredentials(std::string_view userName, std::string_view password) {
    return vnc_set_credentials(&context_, userName, password);
}

// False without a pump, in which case OnPump goes on to Post, which logs and drops the task.
bool VNCProtocol::OnPumpNow() const { return pump_ && pump_->IsCurrentThread(); }

// Queues even when called on the pump thread, which callers use to put work off until the current
// callback has returned. Without a runner the task is lost, with just a log line.
void VNCProtocol::Post(ThreadRunner::Task task) {
    std::lock_guard lock(tasksMutex_);
    if (!tasks_.runner()) {
        VOPA_LOG_ERROR(log_, "No pump to run on");
        return;
    }
    tasks_.RunAsync(std::move(task));
}

// On the pump thread the task has finished when this returns; from another thread it may still be
// waiting. A task run directly can therefore overtake ones queued earlier.
void VNCProtocol::OnPump(ThreadRunner::Task task) {
    if (OnPumpNow()) {
        task();
    } else {
        Post(std::move(task));
    }
}

// --- Transport ---

int VNCProtocol::TransportReady(TransportBase* transport) {
    // The buffers still belong to the transport. Bytes that came in before this call are consumed
    // right away, without waiting for a further notice.
    transport->GetBuffers(&lowerInput_, &lowerOutput_);
    if (!lowerInput_ || !lowerOutput_) {
        VOPA_LOG_ERROR(log_, "The transport carries no bytes");
        return -1;
    }
    return Consume(lowerInput_, lowerOutput_);
}

void VNCProtocol::Disconnect(bool userInitiated) {
    // The lower buffers may go with the transport from now on.
    StopTls();
    // A server that closes the connection while its verdict on the login is awaited is taken to
    // have refused the login. In other states nothing is reported from here.
    if (!userInitiated && context_.state == kVncWaitSecurityResult && !errorReported_) {
        ReportError(kVncErrorAuthFailed, 0, nullptr);
    }
}

int VNCProtocol::Consume(evbuffer* input, evbuffer* /*output*/) {
    // Under TLS the lower buffer holds encrypted records, which the TLS layer reads itself. They
    // stay untouched here, and the decrypted bytes arrive through OnTlsInput.
    if (tlsActive_) return 0;
    return ConsumeInput(input);
}

int VNCProtocol::ConsumeInput(evbuffer* input) {
    // Once an error has been reported the stream is not parsed any further; the negative result
    // tells the caller to end the connection.
    if (errorReported_) return -1;
    dirtyRects_.Clear();
    // The context reads one flat array, so the buffer's chunks are joined first.
    const auto* bytes = evbuffer_pullup(input, -1);
    const size_t length = evbuffer_get_length(input);
    size_t consumed = 0;
    const int32_t result = vnc_consume(&context_, bytes, length, &consumed);
    if (result < 0) {
        VOPA_LOG_ERROR(log_, "vnc_consume failed!");
        return result;
    }
    // Only what the context used is removed. If it takes 80 of 100 bytes, the other 20 stay at the
    // front and are offered again together with the next arrival.
    evbuffer_drain(input, consumed);
    // Rectangles changed during this pass are shown as one frame, apart from frames OnRectUpdated
    // has already asked for.
    if (dirtyRects_.count() > 0) EmitFrame();
    // Started only now: the TLS layer takes over the bytes still in the
    // lower buffer, which must no longer hold what the context consumed.
    if (tlsStartPending_) {
        tlsStartPending_ = false;
        StartTls();
    }
    return 0;
}

void VNCProtocol::EmitFrame() { frameDecoded(framebuffer_); }

void VNCProtocol::StartTls() {
    if (!tls_ || !lowerInput_) {
        VOPA_LOG_ERROR(log_, "No TLS layer to start");
        ReportError(5, SslTransport::kSetupFailedError, nullptr);
        return;
    }
    // Set before the handshake begins: from here Consume leaves the lower input alone and Send
    // writes to the TLS layer's output.
    tlsActive_ = true;
    SslTransportOptions options;
    if (vnc_security_tls_verifies_server(&context_)) {
        // The certificate subtypes promise a server that proves its name.
        options.hostName = hostName_;
    } else {
        // The other subtypes bring no certificate to check, so the server's identity is not proven
        // here. TLS 1.3 has no anonymous cipher suites, hence the cap at 1.2.
        options.anonymousAllowed = true;
        options.anonymousOnly = true;
        options.tls12AtMost = true;
    }
    tls_->SetOptions(std::move(options));
    tls_->SetUpdateHandler(this);
    tls_->SetLowerBuffers(lowerInput_, lowerOutput_);
    evbuffer* input = nullptr;
    evbuffer* output = nullptr;
    tls_->GetBuffers(&input, &output);
    // Hooked before Connect, so that no decrypted bytes arrive unnoticed. The entry is kept
    // because StopTls needs it to remove the hook.
    tlsInputHook_ = evbuffer_add_cb(input, &VNCProtocol::OnTlsInput, this);
    tlsInput_ = input;
    tls_->Connect();
}

// The hook and the update handler come off before the disconnect, so that a deliberate end is not
// reported as an error. tlsActive_ stays set, which keeps later lower bytes from being parsed as
// plain protocol data.
void VNCProtocol::StopTls() {
    if (!tlsActive_ || !tls_) return;
    if (tlsInputHook_) evbuffer_remove_cb_entry(tlsInput_, tlsInputHook_);
    tlsInputHook_ = nullptr;
    tls_->SetUpdateHandler(nullptr);
    tls_->Disconnect();
}

void VNCProtocol::OnTlsInput(evbuffer* buffer, const evbuffer_cb_info* info, void* protocol) {
    // The callback also runs when bytes are removed. ConsumeInput drains this very buffer, so
    // without this check each drain would enter the parser again from inside itself.
    if (info->n_added == 0) return;
    static_cast<VNCProtocol*>(protocol)->ConsumeTlsInput(buffer);
}

void VNCProtocol::ConsumeTlsInput(evbuffer* buffer) {
    if (ConsumeInput(buffer) < 0) FailTls();
}

void VNCProtocol::FailTls() {
    // No one below reads a failure of the bytes above TLS: ending TLS ends
    // the session. Posted, so that the TLS layer is not ended from inside
    // its own callback.
    Post([this] {
        // Unlike StopTls, this leaves the update handler in place, so the disconnect can still
        // reach OnTransportStateChanged.
        if (tlsActive_ && tls_) tls_->Disconnect();
    });
}

void VNCProtocol::OnTransportStateChanged(TransportBase* /*transport*/, int state, int error) {
    if (state == kTransportDisconnected) {
        VOPA_LOG_INFO(log_, "TLS disconnected: {}", error);
        // An error already reported, such as the protocol failure that led to FailTls, is not
        // followed by a second one for the closing of TLS.
        if (!errorReported_) ReportError(5, error, nullptr);
        return;
    }
    if (state != kTransportConnected) return;
    VOPA_LOG_INFO(log_, "TLS started!");
    // The context has to leave its TLS step before it is given decrypted bytes, so this comes
    // ahead of consuming what is already buffered.
    if (vnc_security_tls_established(&context_) < 0) {
        FailTls();
        return;
    }
    // What came with the handshake's last record.
    if (tlsInput_ && evbuffer_get_length(tlsInput_) > 0) ConsumeTlsInput(tlsInput_);
}

// The flag is set before the callback, so code entered from the callback already sees the session
// as failed. It is not cleared again here.
void VNCProtocol::ReportError(int32_t code, int32_t subcode, const char* text) {
    errorReported_ = true;
    if (callbacks) callbacks->OnRDError(this, code, subcode, text);
}

// --- Context callbacks ---

void VNCProtocol::OnError(int32_t code) {
    // Only the first error reaches the client. An empty error text is passed on as null.
    if (errorReported_) return;
    ReportError(code, 0, context_.errorText[0] ? context_.errorText : nullptr);
}

void VNCProtocol::OnServerInitDone() {
    // Published before the callback, so that a client asking for the server info from inside it
    // gets the new values. A lock requested before the connection was ready was only remembered by
    // ApplyLockScreen and is sent below.
    PublishServerInfo();
    if (callbacks) callbacks->OnServerInitialized(this);
    if (vnc_is_apple(&context_) && lockRequested_) {
        vnc_send_lock_screen(&context_, true, lockScreenMessage_.data(), lockScreenMessage_.size());
    }
}

void VNCProtocol::OnStartTls() {
    // Only a mark: this runs from inside the context, while the bytes it is consuming are still in
    // the lower buffer. ConsumeInput starts TLS after draining them.
    if (!tlsActive_) tlsStartPending_ = true;
}

int32_t VNCProtocol::Send(const uint8_t* bytes, size_t length) {
    // The output is chosen on each call, so messages switch to the encrypted path as soon as
    // StartTls has run. evbuffer_add copies the bytes, and the caller may reuse its own at once.
    evbuffer* output = tlsActive_ ? tls_->GetOutputBuffer() : lowerOutput_;
    if (!output) return -1;
    return evbuffer_add(output, bytes, length);
}

int32_t VNCProtocol::InitFramebuffer(int32_t width, int32_t height, int32_t formatCode) {
    std::shared_ptr<BitmapStorageFactory> factory;
    {
        // Only the pointer is copied under the lock. The shared ownership keeps the factory alive
        // during Create even if another thread replaces it meanwhile.
        std::lock_guard lock(publishedMutex_);
        factory = storageFactory_;
    }
    if (!factory) {
        VOPA_LOG_ERROR(log_, "No storage factory for the framebuffer");
        return -1;
    }
    // GetRectBuffer hands out four bytes per pixel, so just the two 32-bit layouts are accepted.
    // Their codes, 10 and 11, are also the storage's own, which is what allows the plain cast
    // below.
    if (formatCode != kVnc32BitRGBA && formatCode != kVnc32BitBGRA) {
        VOPA_LOG_ERROR(log_, "No storage for framebuffer format {}", formatCode);
        return -1;
    }
    std::shared_ptr<BitmapStorageInterface> storage =
        factory->Create(static_cast<PixelFormat>(formatCode), {width, height}, {});
    if (!storage || !storage->GetARGB8()) {
        VOPA_LOG_ERROR(log_, "Could not make a {}x{} framebuffer", width, height);
        return -1;
    }
    framebuffer_.SetStorage(std::move(storage));
    framebuffer_.scale = static_cast<float>(context_.scale);
    return 1;
}

void VNCProtocol::GetRectBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t** pixels,
                                int32_t* stride, int32_t* bytesPerPixel) {
    const Rect& frame = framebuffer_.rect;
    // The sums are made in 64 bits: with x = 2147483647 and width 1, a 32-bit sum would overflow
    // and could pass the test. A refused rectangle yields a null pointer and zero sizes, which the
    // caller has to check for.
    const bool inside = framebuffer_.storage() && x >= 0 && y >= 0 && width >= 0 && height >= 0 &&
                        int64_t{x} + width <= frame.width && int64_t{y} + height <= frame.height;
    if (!inside) {
        *pixels = nullptr;
        *stride = 0;
        *bytesPerPixel = 0;
        VOPA_LOG_ERROR(log_, "GetRect failed: {}, {}, {}, {} ({})", x, y, width, height,
                       fmt::format("{}x{}", frame.width, frame.height));
        return;
    }
    // The pointer leads straight into the framebuffer's storage, so decoding writes in place. With
    // a stride of 7680 bytes, x = 10 and y = 2 give the offset 2 * 7680 + 4 * 10 = 15400.
    ARGB8Buffer* plane = framebuffer_.storage()->GetARGB8();
    *stride = static_cast<int32_t>(plane->Stride());
    *pixels = plane->Data() + plane->Stride() * y + int64_t{4} * x;
    *bytesPerPixel = 4;
}

void VNCProtocol::OnRectUpdated(int32_t x, int32_t y, int32_t width, int32_t height) {
    // A true result from Add calls for a frame at once; otherwise the rectangle waits for the end
    // of the pass in ConsumeInput.
    if (dirtyRects_.Add({x, y, width, height})) EmitFrame();
}

void VNCProtocol::OnDisplaysChanged() {
    // The new list is published before the client is told, so GetDisplays is current inside the
    // callback. Updates pause meanwhile, and the resumption is posted so that it runs after this
    // callback has unwound.
    PublishDisplays();
    ApplyScreenUpdatesSuppressed(true);
    if (callbacks) callbacks->OnDisplaysChanged(this);
    Post([this] { ApplyScreenUpdatesSuppressed(false); });
}

void VNCProtocol::OnServerCutText(const char* text, size_t length) {
    // The text is kept and only its availability announced; the client fetches it through
    // RequestRemoteData.
    remoteCutText_.assign(text, length);
    if (callbacks) callbacks->OnRemoteClipboardAvailable(this, kClipText);
}

void VNCProtocol::OnPasteboard(const uint8_t* bytes, size_t length) { OnRemotePasteboard(bytes, length); }

void VNCProtocol::OnCursor(int32_t hotX, int32_t hotY, int32_t width, int32_t height, const uint8_t* pixels,
                           const uint8_t* mask) {
    const size_t pixelBytes = size_t(width) * size_t(height) * 4;
    // The mask has one bit per pixel with rows padded to whole bytes: a 17 by 16 cursor needs (17
    // + 7) / 8 = 3 bytes a row, 48 in total.
    const size_t maskBytes = size_t((width + 7) / 8) * size_t(height);
    std::shared_ptr<RDPointer> pointer =
        RDPointer::Create({width, height}, {hotX, hotY}, 1.0, {pixels, pixels ? pixelBytes : 0},
                          {mask, mask ? maskBytes : 0});
    if (!callbacks) return;
    // Each new cursor takes the same id and so replaces the last one; it is announced first and
    // selected after.
    callbacks->OnPointerChanged(this, "0", std::move(pointer));
    callbacks->OnPointerSelected(this, "0");
}

// --- Published state ---

void VNCProtocol::PublishServerInfo() {
    const bool apple = vnc_is_apple(&context_);
    _RDRemoteServerInfo info;
    info.osKind = apple ? 2 : 1;
    info.protocolKind = 2;
    info.appleFlag = apple ? 1 : 0;
    info.hostOptionValue = 0;
    // Gives 0x1e for an Apple server in an ARD session, 0x1c for one without, and 0 for other
    // servers.
    info.capabilityBits = apple ? 0x1c | (context_.ardSession ? 0x2 : 0) : 0;
    std::lock_guard lock(publishedMutex_);
    serverInfo_ = info;
}

// Servers other than Apple's publish an empty list.
void VNCProtocol::PublishDisplays() {
    std::vector<MonitorInfo> displays;
    if (vnc_is_apple(&context_)) {
        const VncAppleDisplayInfo& info = context_.displayInfo;
        // The count comes from the server, so it is capped at the size of the display table before
        // it drives the loop.
        const uint32_t count = std::min<uint32_t>(info.displayCount, kVncMaxAppleDisplays);
        for (uint32_t i = 0; i < count; ++i) {
            MonitorInfo monitor;
            // Lower-case hex without a prefix, such as 12b; ApplyCapturedDisplay parses the same
            // form back.
            monitor.ID = fmt::format("{:x}", DisplayIdOf(info.displays[i]));
            monitor.Size = {info.displays[i].width, info.displays[i].height};
            displays.push_back(std::move(monitor));
        }
    }
    std::lock_guard lock(publishedMutex_);
    displays_ = std::move(displays);
}

_RDRemoteServerInfo VNCProtocol::GetRemoteServerInfo() {
    std::lock_guard lock(publishedMutex_);
    return serverInfo_;
}

std::vector<MonitorInfo> VNCProtocol::GetDisplays() {
    std::lock_guard lock(publishedMutex_);
    return displays_;
}

std::string VNCProtocol::GetSelectedDisplayId() {
    std::lock_guard lock(publishedMutex_);
    return selectedDisplayId_;
}

void VNCProtocol::SetBitmapStorageFactory(std::shared_ptr<BitmapStorageFactory> factory) {
    std::lock_guard lock(publishedMutex_);
    storageFactory_ = std::move(factory);
}

// --- Input ---

void VNCProtocol::SyncKeyLockStates(uint32_t mask, uint32_t state) {
    OnPump([this, mask, state] {
        // Only bit 0, Caps Lock, is taken over, and only if the mask names it. This changes the
        // local state that ProcessKey consults and sends nothing to the server.
        if (mask & 0x1) modifierState_ = (modifierState_ & ~kVncCapsLock) | (state & 0x1 ? kVncCapsLock : 0);
    });
}

void VNCProtocol::SetKeyboardLayout(int32_t layoutId) {
    // ProcessKey consults the layout only in an ARD session, and sends plain keysyms while it is
    // null.
    OnPump([this, layoutId] { keyboardLayout_ = FindArdKeyboardLayout(layoutId); });
}

void VNCProtocol::SendMouseEvent(const double position[2], uint32_t state) {
    // Converting a double outside the int32_t range is undefined, so the value is first limited to
    // a billion either way, which fits. The array is read here, before any posting, because it
    // belongs to the caller.
    const int32_t x = static_cast<int32_t>(std::clamp(position[0], -1e9, 1e9));
    const int32_t y = static_cast<int32_t>(std::clamp(position[1], -1e9, 1e9));
    OnPump([this, state, x, y] { ProcessMouseEvent(state, x, y); });
}

void VNCProtocol::SendTouchEvent(const std::vector<RDTouchPoint>& /*touches*/) {
    VOPA_LOG_WARN(log_, "Dropping Touch Event to VNC");
}

void VNCProtocol::SendKey(uint32_t keyCode, uint32_t action) {
    // Posted even on the pump thread, so keys keep the order in which they were queued.
    Post([this, keyCode, action] { ProcessKey(keyCode, action); });
}

void VNCProtocol::SendKeyCode(int32_t scanCode, uint32_t keyCode, uint32_t action) {
    OnPump([this, scanCode, keyCode, action] {
        if (!context_.ardSession) {
            SendKey(keyCode, action);
            return;
        }
        // In an ARD session the scan code is passed through as it is and the keysym only loses its
        // flag. This path skips the layout lookup and the modifier tracking of ProcessKey.
        const uint32_t keysym = keyCode & ~kKeysymFlag;
        vnc_send_ard_key(&context_, keysym, static_cast<uint16_t>(scanCode), action & kRDKeyPress);
    });
}

void VNCProtocol::ProcessKey(uint32_t keyCode, uint32_t action) {
    uint32_t key = RemapKey(keyCode);
    if (vnc_is_apple(&context_)) {
        if (key == kAltL) key = kMetaL;
        if (key == kAltR) key = kMetaR;
    }
    // Tracked before the keysym is chosen, so that the state used below already includes this key.
    modifierState_ = VncTrackModifierKey(modifierState_, key, action);
    if (context_.ardSession && keyboardLayout_) {
        if (const ArdKeyMapping* mapping = FindArdKey(*keyboardLayout_, key)) {
            // On press a mapped key plays complete strokes, down and up, so its release has
            // nothing left to send.
            if (!(action & kRDKeyPress)) return;
            // Saved because SendArdModifiers overwrites modifierState_, and the modifiers the user
            // really holds have to be restored after the strokes.
            const uint32_t held = modifierState_;
            for (uint8_t i = 0; i < mapping->strokeCount && i < 2; ++i) {
                const ArdKeyStroke& stroke = mapping->strokes[i];
                // A stroke only adds modifiers to the held ones. On a second stroke this also
                // releases what the first one needed and the second does not.
                SendArdModifiers(held | stroke.modifiers);
                vnc_send_ard_key(&context_, stroke.character, stroke.keyNumber, true);
                vnc_send_ard_key(&context_, stroke.character, stroke.keyNumber, false);
            }
            SendArdModifiers(held);
            return;
        }
    }
    uint32_t keysym = key;
    // A flagged code is a keysym and just loses the flag. A bare character follows Shift and Caps
    // Lock: 0x61 is sent as 0x41 while either is on.
    if (key & kKeysymFlag) {
        keysym = key & ~kKeysymFlag;
    } else if (modifierState_ & (kVncShiftL | kVncShiftR | kVncCapsLock)) {
        keysym = keys::KeysymToUpper(key);
    }
    // Press and release are tested separately, so an action with both bits sends a full keystroke.
    if ((action & kRDKeyPress) && vnc_send_key(&context_, true, keysym) < 0) {
        VOPA_LOG_ERROR(log_, "vnc_send_key failed!");
    }
    if ((action & kRDKeyRelease) && vnc_send_key(&context_, false, keysym) < 0) {
        VOPA_LOG_ERROR(log_, "vnc_send_key failed!");
    }
}

void VNCProtocol::SendArdModifiers(uint32_t state) {
    for (const VncModifierKey& key : VncModifierKeys()) {
        // Only modifiers that differ from the current state are sent. The loop compares against
        // modifierState_, which is why it is updated after the loop and not inside it.
        if ((state & key.bit) == (modifierState_ & key.bit)) continue;
        // vnc_send_ard_key logs its own send failures; the others still go.
        vnc_send_ard_key(&context_, key.keyCode & 0xFFFF, key.ardKeyNumber, state & key.bit);
    }
    modifierState_ = state;
}

void VNCProtocol::ProcessMouseEvent(uint32_t state, int32_t x, int32_t y) {
    uint32_t buttons = 0;
    if (state & kMouseLeft) buttons |= 0x1;
    if (state & kMouseMiddle) buttons |= 0x2;
    if (state & kMouseRight) buttons |= 0x4;
    // Release wins if both bits are set; with neither, the event is a move and held buttons stay
    // down. Pressing right while left is held gives 0x1 | 0x4 = 0x5, and releasing left then
    // leaves 0x4.
    if (state & kMouseRelease) {
        buttonMask_ &= ~buttons;
    } else if (state & kMousePress) {
        buttonMask_ |= buttons;
    }
    if (state & kWheelUp) buttonMask_ |= 0x8;
    if (state & kWheelDown) buttonMask_ |= 0x10;
    const bool wheel = buttonMask_ & kRfbWheelButtons;
    x = ClampToSide(x, framebuffer_.rect.width);
    y = ClampToSide(y, framebuffer_.rect.height);
    const int32_t sent = context_.ardSession ? vnc_send_osx_mouse(&context_, buttonMask_, x, y)
                                             : vnc_send_pointer(&context_, buttonMask_, x, y);
    if (sent < 0) VOPA_LOG_ERROR(log_, "vnc_send_pointer failed!");
    // RFB has no wheel event, only a click of button 4 or 5. The bits are cleared and the mask
    // sent again as the release: wheel up with left held sends 0x9, then 0x1.
    buttonMask_ &= ~kRfbWheelButtons;
    if (wheel && vnc_send_pointer(&context_, buttonMask_, x, y) < 0) {
        VOPA_LOG_ERROR(log_, "vnc_send_pointer failed!");
    }
}

// --- Screen control ---

void VNCProtocol::RequestUpdate() {
    OnPump([this] {
        // A streaming Apple server sends updates by itself, so the stream is switched to match the
        // suppression state. Otherwise changes have to be asked for, and true requests an
        // incremental update.
        if (vnc_is_apple(&context_) && !context_.streamingOff) {
            vnc_send_apple_stream_updates(&context_, !context_.updatesSuppressed);
        } else {
            vnc_send_fbupdate_request(&context_, true);
        }
    });
}

void VNCProtocol::SetScreenUpdatesSuppressed(bool suppressed) {
    OnPump([this, suppressed] { ApplyScreenUpdatesSuppressed(suppressed); });
}

void VNCProtocol::ApplyScreenUpdatesSuppressed(bool suppressed) {
    // A repeated call with the same value sends nothing.
    if (suppressed == static_cast<bool>(context_.updatesSuppressed)) return;
    const bool streaming = vnc_is_apple(&context_) && !context_.streamingOff;
    if (suppressed) {
        context_.updatesSuppressed = 1;
        // Cleared on entry, so that on resuming the mark stands only for a full request set aside
        // during this pause.
        context_.fullRequestPending = 0;
        if (streaming) vnc_send_apple_stream_updates(&context_, false);
        return;
    }
    context_.updatesSuppressed = 0;
    // A full picture is requested (false) if one was set aside during the pause, otherwise only
    // the changes (true).
    if (context_.fullRequestPending) {
        vnc_send_fbupdate_request(&context_, false);
        return;
    }
    vnc_send_fbupdate_request(&context_, true);
    if (streaming) vnc_send_apple_stream_updates(&context_, true);
}

void VNCProtocol::SetColorDepth(int32_t depth) {
    // Before the pump runs a posted task would be lost or left waiting, so the setting is applied
    // on the calling thread. Such a call must not overlap with the start of the pump.
    if (!pump_ || !pump_->IsRunning()) {
        ApplyColorDepth(depth);
    } else {
        OnPump([this, depth] { ApplyColorDepth(depth); });
    }
}

void VNCProtocol::ApplyColorDepth(int32_t depth) {
    const int32_t mode = ColourModeOf(depth);
    if (mode != context_.colourMode) vnc_set_color_mode(&context_, mode);
}

void VNCProtocol::LockScreen(bool lock) {
    // Applied directly before the pump runs, as in SetColorDepth.
    if (!pump_ || !pump_->IsRunning()) {
        ApplyLockScreen(lock);
    } else {
        OnPump([this, lock] { ApplyLockScreen(lock); });
    }
}

void VNCProtocol::ApplyLockScreen(bool lock) {
    // Sent only on a change and only to a connected Apple server. The wish is stored in any case,
    // and OnServerInitDone sends a lock that was requested too early.
    if (lock != lockRequested_ && context_.state >= kVncConnected && vnc_is_apple(&context_)) {
        vnc_send_lock_screen(&context_, lock, lockScreenMessage_.data(), lockScreenMessage_.size());
    }
    lockRequested_ = lock;
}

void VNCProtocol::SetScaleFactor(double factor) {
    OnPump([this, factor] { vnc_send_scale_factor(&context_, factor); });
}

void VNCProtocol::SetCapturedDisplay(const std::string& displayId) {
    OnPump([this, displayId] { ApplyCapturedDisplay(displayId); });
}

void VNCProtocol::ApplyCapturedDisplay(const std::string& displayId) {
    if (!vnc_is_apple(&context_)) return;
    // Four 0xFF bytes in place of a display id select all displays. They stay when the id is
    // empty, malformed or not in the current list.
    uint8_t message[8] = {kDisplaySelection, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    bool selected = false;
    if (!displayId.empty()) {
        char* end = nullptr;
        const unsigned long long wanted = std::strtoull(displayId.c_str(), &end, 16);
        const VncAppleDisplayInfo& info = context_.displayInfo;
        const uint32_t count = std::min<uint32_t>(info.displayCount, kVncMaxAppleDisplays);
        // The end check rejects ids with trailing characters: "12b" can match display 0x12b, while
        // "12bz" matches nothing.
        for (uint32_t i = 0; i < count && end && *end == '\0'; ++i) {
            if (DisplayIdOf(info.displays[i]) != wanted) continue;
            // The id goes back in the server's own byte order, so it is copied and not rebuilt
            // from the number.
            std::memcpy(message + 4, info.displays[i].id, 4);
            selected = true;
            break;
        }
    }
    if (vnc_send(&context_, message, sizeof message) < 0) VOPA_LOG_ERROR(VncCoreLog(), "vnc_send failed");
    {
        std::lock_guard lock(publishedMutex_);
        // An id that was not found is stored as empty, which GetSelectedDisplayId returns for all
        // displays.
        selectedDisplayId_ = selected ? displayId : std::string();
    }
    if (selected && context_.streamingOff) {
        VOPA_LOG_INFO(log_, "Turning on streaming mode because ARD monitor selection does not work without streaming");
        SetStreaming(true);
    }
}

void VNCProtocol::SetStreaming(bool on) {
    const uint8_t off = on ? 0 : 1;
    // Before the connection is ready the choice is only recorded, as there is no one to tell yet.
    if (context_.state < kVncConnected) {
        context_.streamingOff = off;
        return;
    }
    if (vnc_is_apple(&context_) && context_.streamingOff != off) {
        context_.streamingOff = off;
        vnc_send_apple_stream_updates(&context_, on);
        if (!on) {
            // Without the stream, updates depend on requests. A server-side scale is taken back to
            // 1.0 first; if it is already 1.0, an incremental update is requested instead.
            if (context_.scale != 1.0) {
                vnc_send_scale_factor(&context_, 1.0);
            } else {
                vnc_send_fbupdate_request(&context_, true);
            }
        }
    }
    if (!on && !GetSelectedDisplayId().empty()) {
        VOPA_LOG_INFO(log_, "Selecting all displays because ARD in non-streaming mode does not support display selection");
        // The empty id selects no single display, so this call cannot turn streaming on again and
        // the two methods do not keep calling each other.
        ApplyCapturedDisplay(std::string());
    }
}

// --- Clipboard ---

void VNCProtocol::NotifyLocalDataAvailable(uint32_t types) {
    OnPump([this, types] { ApplyLocalDataAvailable(types); });
}

void VNCProtocol::ApplyLocalDataAvailable(uint32_t types) {
    if (!callbacks) return;
    if (!vnc_is_apple(&context_)) {
        if (types & kClipText) callbacks->OnLocalClipboardRequested(this, kClipText);
        return;
    }
    // The order is the preference, and just one format is requested: if text and RTF are both
    // offered (types 5), only text is asked for.
    for (const uint32_t format : {kClipPasteboard, kClipText, kClipRtf}) {
        if (!(types & format)) continue;
        callbacks->OnLocalClipboardRequested(this, format);
        return;
    }
}

void VNCProtocol::RequestRemoteData(uint32_t types) {
    OnPump([this, types] { ApplyRequestRemoteData(types); });
}

void VNCProtocol::ApplyRequestRemoteData(uint32_t types) {
    if (vnc_is_apple(&context_)) {
        // An Apple server is asked for its pasteboard, and the data comes later through
        // OnPasteboard. Other servers have already sent their text, so it is delivered from
        // remoteCutText_ within this call.
        uint8_t message[8] = {kPasteboardRequest};
        RAND_bytes(message + 4, 4);
        if (vnc_send(&context_, message, sizeof message) < 0) VOPA_LOG_ERROR(VncCoreLog(), "vnc_send failed");
        return;
    }
    if ((types & kClipText) && callbacks) {
        callbacks->OnRemoteClipboardData(this, remoteCutText_.data(), remoteCutText_.size(), kClipText);
    }
}

void VNCProtocol::SendLocalData(std::shared_ptr<DataBuffer> data, uint32_t types) {
    if (!data) return;
    // The task shares ownership of the data, which keeps it alive until the pump gets to it.
    OnPump([this, data = std::move(data), types] { ApplySendLocalData(*data, types); });
}

void VNCProtocol::ApplySendLocalData(const DataBuffer& data, uint32_t types) {
    if (!vnc_is_apple(&context_)) {
        if (types & kClipText) {
            vnc_send_client_cut_text(&context_, reinterpret_cast<const char*>(data.data()), data.size());
        }
        return;
    }
    // Data in this format is already a serialised pasteboard and is forwarded unchanged. Plain
    // text and RTF are first wrapped in a new MacPasteboard below.
    if (types & kClipPasteboard) {
        if (!data.empty()) vnc_send_pasteboard_osx(&context_, data.data(), data.size());
        return;
    }
    MacPasteboard pasteboard;
    if ((types & kClipText) && !data.empty()) pasteboard.AddText(data.data(), data.size());
    if ((types & kClipRtf) && !data.empty()) pasteboard.AddRtf(data.data(), data.size());
    GrowableMemoryStream stream(kMaxPasteboardWrite);
    // A pasteboard that cannot be written, for example because it does not fit the stream's limit,
    // is not sent even in part.
    if (!pasteboard.Write(stream)) {
        VOPA_LOG_ERROR(log_, "Could not write pb");
        return;
    }
    vnc_send_pasteboard_osx(&context_, stream.Data(), static_cast<size_t>(stream.Available()));
}

void VNCProtocol::OnRemotePasteboard(const uint8_t* bytes, size_t length) {
    VOPA_LOG_DEBUG(log_, "Got remote mac pasteboard");
    MacPasteboard pasteboard;
    if (!pasteboard.Read(bytes, length)) {
        VOPA_LOG_ERROR(log_, "Could not parse osx pasteboard");
        return;
    }
    if (!callbacks) return;
    bool delivered = false;
    for (const MacPasteboardItem& item : pasteboard.items()) {
        const int32_t format = MacPasteboardFormatOf(item);
        // Items without a known format are skipped; each of the others is delivered in a callback
        // of its own.
        if (format == 0) continue;
        callbacks->OnRemoteClipboardData(this, item.data.data(), item.data.size(), static_cast<uint32_t>(format));
        delivered = true;
    }
    static constexpr uint8_t kNothing[1] = {};
    // If no item was usable, the client still gets an answer, with length 0 and format 0. The
    // one-byte array serves to pass a pointer that is not null.
    if (!delivered) callbacks->OnRemoteClipboardData(this, kNothing, 0, 0);
}

}  // namespace vopa
