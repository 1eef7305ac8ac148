#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "protocol/vnc/vnc_context_callbacks.h"
#include "protocol/vnc/vnc_decoder_state.h"
#include "protocol/vnc/vnc_pixel_format.h"

struct evp_cipher_ctx_st;

namespace vopa {

// Where a connection stands; each state has one handler in vnc_consume_real.
enum VncConnectionState : int32_t {
    kVncWaitVersion = 0,
    kVncUnknownSecurity = 1,  // a selected type this client does not handle
    kVncWaitSecurityTypes = 2,
    kVncWaitSecurityType33 = 3,
    kVncSecurityNone = 4,
    kVncWaitChallenge = 5,
    kVncArdAuth = 6,
    kVncFailed = 7,
    kVncVencrypt = 8,
    kVncStartTls = 9,
    kVncWaitSecurityResult = 10,
    kVncWaitFailureReason = 11,
    kVncWaitServerInit = 12,
    kVncConnected = 13,
    kVncInFramebufferUpdate = 14,
};

// Colour modes: what pixels this client asks the server for.
enum VncColourMode : int32_t {
    kVncColourIndexed8 = 1,
    kVncColour16 = 2,  // 5-6-5 true colour
    kVncColourGrey8 = 3,
    kVncColourGrey64 = 4,
    kVncColour32 = 5,
};

// Bounds on what a server may make this client keep.
inline constexpr uint32_t kVncMaxFramebufferSide = 16384;
inline constexpr uint64_t kVncMaxFramebufferPixels = uint64_t{1} << 26;
inline constexpr size_t kVncMaxDesktopName = 255;
inline constexpr size_t kVncMaxErrorText = 511;
inline constexpr uint32_t kVncMaxCutText = 32u << 20;
inline constexpr uint32_t kVncMaxPasteboardCompressed = 32u << 20;
inline constexpr uint32_t kVncMaxPasteboardInflated = 64u << 20;

// The FramebufferUpdate being read: the message's progress and the current
// rectangle's header, in host order.
struct VncUpdateState {
    int32_t subState = 0;  // 0 message header, 1 rectangle header, 2 rectangle payload
    uint32_t rectanglesLeft = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    int32_t encoding = 0;
};

// A DesktopSize rectangle, applied when its update ends.
struct VncPendingResize {
    bool pending = false;
    uint16_t width = 0;
    uint16_t height = 0;
    double scale = 1.0;
};

// One display of an Apple server's display information.
struct VncAppleDisplay {
    uint8_t id[4] = {};  // as it arrived
    uint16_t width = 0;
    uint16_t height = 0;
};

inline constexpr size_t kVncMaxAppleDisplays = 16;

// The last Apple display information.
struct VncAppleDisplayInfo {
    uint16_t totalWidth = 0;
    uint16_t totalHeight = 0;
    uint32_t displayCount = 0;
    VncAppleDisplay displays[kVncMaxAppleDisplays];
};

// An Apple change that takes effect with the next display information.
struct VncQueuedChange {
    enum Kind : int32_t { kScale = 0, kColourMode = 1 };
    Kind kind = kScale;
    double scale = 1.0;
    int32_t colourMode = 0;
};

// Apple Remote Desktop authentication in progress.
struct VncArdState {
    int32_t subState = 0;  // 0 parameter header, 1331 prime and key, -1 done
    int32_t keyLength = 0;
    uint8_t generator[2] = {};
};

inline constexpr size_t kVncMaxVencryptSubtypes = 15;

// VeNCrypt negotiation in progress.
struct VncVencryptState {
    int32_t subState = 0;  // 0 version, 1234 ack, 1240 count, 1250 list, 1288 subtype ack, -1 done
    uint8_t serverMajor = 0;
    uint8_t serverMinor = 0;
    uint32_t subtypeCount = 0;
    uint32_t subtypes[kVncMaxVencryptSubtypes] = {};
    uint32_t selectedSubtype = 0;
};

// A text the server sends with a length in front, of which a bounded prefix
// is kept and the rest skipped as it arrives.
struct VncBoundedText {
    bool reading = false;  // the length has been read
    uint32_t total = 0;
    uint32_t remaining = 0;
};

struct VncCipherContextFree {
    void operator()(evp_cipher_ctx_st* cipher) const;
};

// One RFB connection's whole state. No threads and no I/O of its own: its
// owner feeds it received bytes (vnc_consume) and it answers through the
// callbacks. Prepare with vnc_context_init, release with vnc_context_destroy.
struct VncContext {
    int32_t state = kVncWaitVersion;
    int32_t clientMinorVersion = 0;
    int32_t clientMajorVersion = 0;
    int32_t serverMinorVersion = 0;
    int32_t serverMajorVersion = 0;
    int32_t securityType = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    VncPixelFormat pixelFormat;
    uint32_t desktopNameLength = 0;
    char desktopName[kVncMaxDesktopName + 1] = {};
    VncBoundedText desktopNameRead;

    VncUpdateState update;
    VncPendingResize pendingResize;
    VncDecoderState decoders;

    uint32_t colourMap[256] = {};
    uint8_t updatesSuppressed = 0;
    uint8_t fullRequestPending = 0;
    char userName[63] = {};
    char password[63] = {};
    uint32_t shared = 0;
    int32_t colourMode = kVncColour16;
    int32_t inputFormat = 0;
    int32_t framebufferFormat = kVnc32BitRGBA;
    uint32_t preferredSecurityType = 0;
    int32_t alternateClick = 1;
    uint8_t streamingOff = 0;
    std::unique_ptr<evp_cipher_ctx_st, VncCipherContextFree> cipher;
    int32_t ardSession = 0;
    char errorText[kVncMaxErrorText + 1] = {};
    VncBoundedText failureReasonRead;

    VncContextCallbacks* callbacks = nullptr;  // the owner; outlives the context's use
    VncArdState ard;
    VncVencryptState vencrypt;
    int32_t disabledEncodings[16] = {};
    int32_t queuedPixelFormat = 0;
    VncAppleDisplayInfo displayInfo;
    std::deque<VncQueuedChange> requestQueue;
    double scale = 1.0;
    int32_t lastFramebufferWidth = 0;
    int32_t lastFramebufferHeight = -1;
    // Bytes of an over-long server message still to be skipped.
    uint64_t skipRemaining = 0;
};

// Prepares a context before its first use (and resets a used one).
void vnc_context_init(VncContext* context);
// Releases what the context holds.
void vnc_context_destroy(VncContext* context);

// True for a server that announced version 3.889.
bool vnc_is_apple(const VncContext* context);

// Hands the context the bytes received so far. Returns a negative value on
// failure, else non-negative; `consumed` is the count of leading bytes used,
// and the caller presents the rest again with the bytes that arrive next.
int32_t vnc_consume(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed);
// One step of the state machine.
int32_t vnc_consume_real(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed);

// Sends through the owner; negative on failure.
int32_t vnc_send(VncContext* context, const void* bytes, size_t length);

}  // namespace vopa
