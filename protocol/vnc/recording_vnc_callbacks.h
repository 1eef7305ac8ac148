#pragma once

// Test support (header only, for the tests and fuzz targets of this folder):
// an RFB context owner that records what the context produces and keeps the
// framebuffer in memory, and a connection that feeds it bytes as a transport
// would.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/vnc/vnc_context.h"

namespace vopa::testing {

struct RecordedRect {
    int32_t x, y, width, height;
    bool operator==(const RecordedRect&) const = default;
};

class RecordingVncCallbacks : public VncContextCallbacks {
public:
    void OnError(int32_t code) override { errors.push_back(code); }
    void OnServerInitDone() override { ++serverInitDone; }
    void OnStartTls() override { ++startTls; }
    int32_t Send(const uint8_t* bytes, size_t length) override {
        if (failSends) return -1;
        sent.append(reinterpret_cast<const char*>(bytes), length);
        return static_cast<int32_t>(length);
    }
    int32_t InitFramebuffer(int32_t width, int32_t height, int32_t formatCode) override {
        framebufferInits.push_back({0, 0, width, height});
        framebufferFormat = formatCode;
        framebufferWidth = width;
        framebufferHeight = height;
        framebuffer.assign(static_cast<size_t>(width) * height, 0);
        return 1;
    }
    void GetRectBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t** pixels, int32_t* stride,
                       int32_t* bytesPerPixel) override {
        const bool inside = x >= 0 && y >= 0 && width >= 0 && height >= 0 &&
                            int64_t{x} + width <= framebufferWidth && int64_t{y} + height <= framebufferHeight;
        *pixels = inside ? reinterpret_cast<uint8_t*>(framebuffer.data() + int64_t{y} * framebufferWidth + x)
                         : nullptr;
        *stride = inside ? framebufferWidth * 4 : 0;
        *bytesPerPixel = inside ? 4 : 0;
    }
    void OnRectUpdated(int32_t x, int32_t y, int32_t width, int32_t height) override {
        updatedRects.push_back({x, y, width, height});
    }
    void OnDisplaysChanged() override { ++displaysChanged; }
    void OnServerCutText(const char* text, size_t length) override { cutTexts.emplace_back(text, length); }
    void OnPasteboard(const uint8_t* bytes, size_t length) override {
        pasteboards.emplace_back(reinterpret_cast<const char*>(bytes), length);
    }
    void OnCursor(int32_t hotX, int32_t hotY, int32_t width, int32_t height, const uint8_t*,
                  const uint8_t*) override {
        cursors.push_back({hotX, hotY, width, height});
    }

    // Takes what was sent so far.
    std::string TakeSent() {
        std::string taken;
        taken.swap(sent);
        return taken;
    }

    bool failSends = false;
    std::string sent;
    std::vector<int32_t> errors;
    int serverInitDone = 0;
    int startTls = 0;
    std::vector<RecordedRect> framebufferInits;
    int32_t framebufferFormat = 0;
    int32_t framebufferWidth = 0;
    int32_t framebufferHeight = 0;
    std::vector<uint32_t> framebuffer;
    std::vector<RecordedRect> updatedRects;
    int displaysChanged = 0;
    std::vector<std::string> cutTexts;
    std::vector<std::string> pasteboards;
    std::vector<RecordedRect> cursors;  // hot x, hot y, width, height
};

// A context with its recording owner, fed as a transport's input buffer
// feeds it: what the context leaves unconsumed waits for the next bytes.
class VncTestConnection {
public:
    VncTestConnection() {
        vnc_context_init(&context);
        context.callbacks = &callbacks;
        context.shared = 1;
    }
    ~VncTestConnection() { vnc_context_destroy(&context); }
    VncTestConnection(const VncTestConnection&) = delete;
    VncTestConnection& operator=(const VncTestConnection&) = delete;

    // The result of vnc_consume over what waits plus `bytes`.
    int32_t Feed(std::string_view bytes) {
        pending.append(bytes);
        size_t consumed = 0;
        const int32_t result =
            vnc_consume(&context, reinterpret_cast<const uint8_t*>(pending.data()), pending.size(), &consumed);
        if (result >= 0) pending.erase(0, consumed);
        totalConsumed += consumed;
        lastConsumed = consumed;
        return result;
    }

    // Feeds `bytes` one at a time; the first negative result, else the last.
    int32_t FeedByteByByte(std::string_view bytes) {
        int32_t result = 1;
        for (char byte : bytes) {
            result = Feed(std::string_view(&byte, 1));
            if (result < 0) return result;
        }
        return result;
    }

    // Feeds `bytes` split at `at`.
    int32_t FeedSplit(std::string_view bytes, size_t at) {
        const int32_t first = Feed(bytes.substr(0, at));
        if (first < 0) return first;
        return Feed(bytes.substr(at));
    }

    VncContext context;
    RecordingVncCallbacks callbacks;
    std::string pending;
    size_t totalConsumed = 0;
    size_t lastConsumed = 0;
};

}  // namespace vopa::testing
