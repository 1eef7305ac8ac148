#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/xrtc/xrtc.h"

namespace vopa::platform::testing {

// I420 pixels of one frame, handed through the engine as the user data of a
// native frame buffer. Counts its instances, so tests can see that every
// buffer's delete callback ran.
struct TestFrame {
    TestFrame(int32_t frameWidth, int32_t frameHeight);
    ~TestFrame();
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;

    static TestFrame* Solid(int32_t width, int32_t height, uint8_t luma);
    double MeanLuma() const;

    static std::atomic<int64_t> made;
    static std::atomic<int64_t> deleted;

    int32_t width;
    int32_t height;
    std::vector<uint8_t> y, u, v;
};

// A frame buffer (with a reference) whose native buffer owns `frame` and
// deletes it in its delete callback.
XRTC_VideoFrameBufferOpaque* WrapTestFrame(TestFrame* frame);
// The test frame behind a frame buffer; null for another kind of buffer.
TestFrame* TestFrameOf(XRTC_VideoFrameBufferOpaque* buffer);

// What the program-implemented codecs below were asked, shared by all their
// instances in a test.
struct Vp8CodecLog {
    std::atomic<int64_t> encoders{0};
    std::atomic<int64_t> encodersDone{0};
    std::atomic<int64_t> framesEncoded{0};
    std::atomic<int64_t> decoders{0};
    std::atomic<int64_t> decodersDone{0};
    std::atomic<int64_t> framesDecoded{0};
    std::atomic<int64_t> decodeFailures{0};
    // Encoders answer every frame with a failure while set.
    std::atomic<bool> failEncodes{false};
};

// A program-implemented encoder factory that lists VP8 only and encodes
// test frames with libvpx.
class Vp8EncoderFactory {
public:
    explicit Vp8EncoderFactory(Vp8CodecLog& log);
    ~Vp8EncoderFactory();
    XRTC_VopaVideoEncoderFactoryOpaque* handle() const { return handle_; }

private:
    Vp8CodecLog& log_;
    XRTC_VopaVideoEncoderFactoryOpaque* handle_;
    std::vector<void*> registrations_;
};

// A program-implemented decoder factory that decodes VP8 by handing each
// encoded frame to libvpx, returning test frames; the other formats it lists
// are the library's.
class Vp8DecoderFactory {
public:
    explicit Vp8DecoderFactory(Vp8CodecLog& log);
    ~Vp8DecoderFactory();
    XRTC_VopaVideoDecoderFactoryOpaque* handle() const { return handle_; }

private:
    Vp8CodecLog& log_;
    XRTC_VopaVideoDecoderFactoryOpaque* handle_;
    std::vector<void*> registrations_;
};

}  // namespace vopa::platform::testing
