#pragma once

#include <cstddef>
#include <cstdint>

namespace vopa {

// What an RFB context asks of its owner: the bytes to send and everything it
// produces. Called on the thread that feeds the context.
class VncContextCallbacks {
public:
    virtual ~VncContextCallbacks() = default;

    // A security failure the session is told about (codes 1 to 4; the
    // context's error text holds the server's reason for 3).
    virtual void OnError(int32_t code) = 0;
    virtual void OnServerInitDone() = 0;
    // The security negotiation wants TLS under the connection from now on.
    virtual void OnStartTls() = 0;
    // Negative when the bytes could not be queued.
    virtual int32_t Send(const uint8_t* bytes, size_t length) = 0;
    // A framebuffer of width x height pixels in `formatCode`; negative on
    // failure.
    virtual int32_t InitFramebuffer(int32_t width, int32_t height, int32_t formatCode) = 0;
    // The framebuffer pixel (x, y) with its row stride and pixel size, or a
    // null pointer (and zeros) when the rectangle does not lie inside it.
    virtual void GetRectBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t** pixels,
                               int32_t* stride, int32_t* bytesPerPixel) = 0;
    virtual void OnRectUpdated(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void OnDisplaysChanged() = 0;
    virtual void OnServerCutText(const char* text, size_t length) = 0;
    // The inflated bytes of a serialised Apple pasteboard.
    virtual void OnPasteboard(const uint8_t* bytes, size_t length) = 0;
    // A pointer image: width x height pixels in the framebuffer format and a
    // bit mask of ((width + 7) / 8) bytes a row.
    virtual void OnCursor(int32_t hotX, int32_t hotY, int32_t width, int32_t height, const uint8_t* pixels,
                          const uint8_t* mask) = 0;
};

}  // namespace vopa
