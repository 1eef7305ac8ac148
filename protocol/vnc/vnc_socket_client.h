#pragma once

// Test support (header only, for the server tests and the decoder
// benchmark): an RFB context connected to a server on 127.0.0.1 over a
// socket, fed as a transport would feed it, that counts the rectangles of
// each encoding and can keep every byte the server sent.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/vnc/recording_vnc_callbacks.h"
#include "protocol/vnc/vnc_context.h"
#include "protocol/vnc/vnce_dispatch.h"

namespace vopa::testing {

// What this client announces by default.
inline constexpr int32_t kDefaultVncEncodings[] = {1, 16, -26, 7, 8, 6, 5, 2, -239, -223, 1101};

// Counts the rectangles of each encoding, and their pixels, as they change
// the framebuffer.
class CountingVncCallbacks : public RecordingVncCallbacks {
public:
    explicit CountingVncCallbacks(const VncContext* context) : context_(context) {}

    void OnRectUpdated(int32_t x, int32_t y, int32_t width, int32_t height) override {
        ++rectangles[context_->update.encoding];
        decodedPixels += int64_t{width} * height;
        if (context_->update.encoding == kVncEncodingTight && context_->decoders.tight.jpeg) ++jpegRows;
        if (keepRectangles) RecordingVncCallbacks::OnRectUpdated(x, y, width, height);
    }

    std::map<int32_t, int> rectangles;
    int64_t decodedPixels = 0;
    int jpegRows = 0;
    bool keepRectangles = true;

private:
    const VncContext* context_;
};

class VncSocketClient {
public:
    // Announces only `keep` of the default encodings (Raw is always there)
    // and the cursor, so that servers leave the pointer out of the picture
    // as they do out of their screenshots; asks for 32-bit pixels.
    VncSocketClient(uint16_t port, std::vector<int32_t> keep) : callbacks_(&connection.context) {
        connection.context.callbacks = &callbacks_;
        connection.context.colourMode = kVncColour32;
        keep.push_back(kVncEncodingCursor);
        size_t disabled = 0;
        for (int32_t encoding : kDefaultVncEncodings) {
            if (std::find(keep.begin(), keep.end(), encoding) == keep.end()) {
                connection.context.disabledEncodings[disabled++] = encoding;
            }
        }
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~VncSocketClient() { close(fd_); }
    VncSocketClient(const VncSocketClient&) = delete;
    VncSocketClient& operator=(const VncSocketClient&) = delete;

    bool connected() const { return connected_; }
    CountingVncCallbacks& callbacks() { return callbacks_; }

    // Passes bytes both ways for `time`; false when the connection failed or
    // ended.
    bool Pump(std::chrono::milliseconds time) {
        const auto deadline = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!SendWaiting()) return false;
            pollfd readable{fd_, POLLIN, 0};
            if (poll(&readable, 1, 20) <= 0) continue;
            if (!ReadOnce()) return false;
        }
        return SendWaiting();
    }

    // Decodes until the server closes the connection; false on a failure.
    bool DecodeToEnd() {
        for (;;) {
            if (!SendWaiting()) return false;
            char buffer[65536];
            const ssize_t count = read(fd_, buffer, sizeof buffer);
            if (count == 0) return true;
            if (count < 0 || !Feed(std::string_view(buffer, static_cast<size_t>(count)))) return false;
        }
    }

    // Pixels whose red, green or blue differ from a screenshot's red, green,
    // blue, alpha bytes; -1 when the sizes differ.
    long Mismatches(const std::string& rgba) const {
        const auto& framebuffer = callbacks_.framebuffer;
        if (rgba.size() != framebuffer.size() * 4 || framebuffer.empty()) return -1;
        long differing = 0;
        for (size_t i = 0; i < framebuffer.size(); ++i) differing += (framebuffer[i] & 0x00FFFFFF) != Rgb(rgba, i);
        return differing;
    }

    // Peak signal-to-noise ratio of the framebuffer against a screenshot.
    double Psnr(const std::string& rgba) const {
        const auto& framebuffer = callbacks_.framebuffer;
        if (rgba.size() != framebuffer.size() * 4) return 0;
        double squares = 0;
        for (size_t i = 0; i < framebuffer.size(); ++i) {
            const uint32_t expected = Rgb(rgba, i);
            for (int shift : {0, 8, 16}) {
                const double d = double(framebuffer[i] >> shift & 0xFF) - double(expected >> shift & 0xFF);
                squares += d * d;
            }
        }
        return 10 * std::log10(255.0 * 255.0 * double(framebuffer.size()) * 3 / std::max(squares, 1.0));
    }

    VncTestConnection connection;
    bool recording = false;
    std::string received;  // every byte of the server, while recording

private:
    static uint32_t Rgb(const std::string& rgba, size_t pixel) {
        const auto* p = reinterpret_cast<const uint8_t*>(rgba.data()) + pixel * 4;
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    bool ReadOnce() {
        char buffer[65536];
        const ssize_t count = read(fd_, buffer, sizeof buffer);
        return count > 0 && Feed(std::string_view(buffer, static_cast<size_t>(count)));
    }
    bool Feed(std::string_view bytes) {
        if (recording) received.append(bytes);
        return connection.Feed(bytes) >= 0;
    }
    bool SendWaiting() {
        const std::string out = callbacks_.TakeSent();
        size_t written = 0;
        while (written < out.size()) {
            const ssize_t count = write(fd_, out.data() + written, out.size() - written);
            if (count <= 0) return false;
            written += static_cast<size_t>(count);
        }
        return true;
    }

    CountingVncCallbacks callbacks_;
    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace vopa::testing
