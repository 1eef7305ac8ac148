/*
 * Produces reference material for codec tests by way of command-line encoders and decoders.
 * MakeReferenceStream writes the clip from MakeY4m to a temporary folder, encodes it, decodes the
 * result, and keeps the packets that IvfFrames cuts out next to the raw decoded pixels.
 * PackedPlanes brings a picture from a BitmapBuffer into the same byte order, so the two can be
 * compared as strings. Failures come back as text in the stream's error field.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media/bitmap_buffer.h"
#include "media/plane_layout.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa::testing {

// One raw picture layout of a test stream.
struct StreamShape {
    int32_t width = 0;
    int32_t height = 0;
    // The y4m colour tag: "420jpeg", "444p10", "422", "420p12".
    std::string y4mTag;
    PixelFormat format = PixelFormat::kI420;
    // The shifts and the sample size must agree with y4mTag: MakeY4m copies the tag into the
    // header but sizes the planes from these fields. For "422" the shifts are 1 and 0.
    int32_t chromaXShift = 1;
    int32_t chromaYShift = 1;
    int32_t bytesPerSample = 1;
    int32_t frames = 3;
};

// A y4m file of moving diagonal ramps in `shape`.
inline std::string MakeY4m(const StreamShape& shape) {
    std::string out = "YUV4MPEG2 W" + std::to_string(shape.width) + " H" + std::to_string(shape.height) +
                      " F30:1 Ip A1:1 C" + shape.y4mTag + "\n";
    // Two-byte samples stop at 1023 whatever the tag says, which is also within range for a 12-bit
    // stream.
    const int32_t maxValue = shape.bytesPerSample == 1 ? 255 : 1023;
    for (int32_t n = 0; n < shape.frames; ++n) {
        out += "FRAME\n";
        for (int plane = 0; plane < 3; ++plane) {
            const int32_t xShift = plane ? shape.chromaXShift : 0;
            const int32_t yShift = plane ? shape.chromaYShift : 0;
            // Rounds up so that an odd last column or row keeps its chroma sample: width 5 with
            // shift 1 gives (5 + 2 - 1) >> 1 = 3. Luma has shift 0 and keeps the full size.
            const int32_t columns = (shape.width + (1 << xShift) - 1) >> xShift;
            const int32_t rows = (shape.height + (1 << yShift) - 1) >> yShift;
            for (int32_t y = 0; y < rows; ++y) {
                for (int32_t x = 0; x < columns; ++x) {
                    // The plane and frame terms make planes and successive frames differ. In frame
                    // 1, plane 1, at x = 2 and y = 1 the value is 6 + 2 + 7 + 50 = 65; an 8-bit
                    // sum of 300 wraps to 44.
                    const int32_t value = (x * 3 + y * 2 + n * 7 + plane * 50) % (maxValue + 1);
                    out += static_cast<char>(value & 0xff);
                    // The low byte went out first, so wide samples are little-endian.
                    if (shape.bytesPerSample == 2) out += static_cast<char>(value >> 8);
                }
            }
        }
    }
    return out;
}

// The frames of an IVF file, in order; empty when the file is not IVF.
inline std::vector<std::string> IvfFrames(const std::string& ivf) {
    std::vector<std::string> frames;
    // An IVF file header takes 32 bytes and stores its own length, little-endian, in bytes 6 and
    // 7; the frames start after that length.
    if (ivf.size() < 32 || ivf.compare(0, 4, "DKIF") != 0) return frames;
    const auto header = static_cast<size_t>(static_cast<uint8_t>(ivf[6]) | static_cast<uint8_t>(ivf[7]) << 8);
    // Each frame has a 12-byte header: a 4-byte size, then an 8-byte timestamp that is skipped
    // here. The size is copied in host byte order, which matches the file on little-endian
    // machines.
    for (size_t at = header; at + 12 <= ivf.size();) {
        uint32_t size = 0;
        std::memcpy(&size, ivf.data() + at, 4);
        // A frame cut off by the end of the file is dropped, and the complete ones before it are
        // still returned.
        if (at + 12 + size > ivf.size()) break;
        frames.push_back(ivf.substr(at + 12, size));
        at += 12 + size;
    }
    return frames;
}

// An encoded stream of an outside encoder with the reference decoder's raw
// output (planes of each frame in turn, 16-bit samples above 8 bits).
struct ReferenceStream {
    std::vector<std::string> frames;
    std::string pixels;
    std::string error;
};

// Encodes `shape` with `encoder` ("vpxenc" or "aomenc") and decodes the
// result with its reference decoder ("vpxdec" or "dav1d").
inline ReferenceStream MakeReferenceStream(const StreamShape& shape, const std::string& encoder,
                                           const std::vector<std::string>& encoderOptions = {}) {
    ReferenceStream stream;
    const platform::testing::ScopedTempDir folder;
    const std::string input = folder.WriteFile("input.y4m", MakeY4m(shape));
    const std::string ivf = folder.Child("stream.ivf");
    const std::string raw = folder.Child("reference.yuv");
    std::vector<std::string> encode{encoder, "--ivf", "-o", ivf, "--limit=" + std::to_string(shape.frames)};
    // The caller's options go after the fixed ones and before the input path, which stays last.
    encode.insert(encode.end(), encoderOptions.begin(), encoderOptions.end());
    encode.push_back(input);
    // Any encoder name other than "vpxenc" leads to dav1d, so only an encoder with AV1 output fits
    // that branch.
    const std::vector<std::string> decode =
        encoder == "vpxenc" ? std::vector<std::string>{"vpxdec", "--rawvideo", "-o", raw, ivf}
                            : std::vector<std::string>{"dav1d", "-q", "-i", ivf, "-o", raw};
    // The order matters because the decoder reads the file the encoder writes. The first program
    // that gives no result or a nonzero exit code ends the work, with frames and pixels still
    // empty.
    for (const auto& command : {encode, decode}) {
        const auto result = platform::testing::RunProgram(command);
        if (!result || result->exitCode != 0) {
            stream.error = command.front() + " failed";
            return stream;
        }
    }
    stream.frames = IvfFrames(platform::testing::ReadWholeFile(ivf));
    stream.pixels = platform::testing::ReadWholeFile(raw);
    // Here pixels may already be filled, so callers should look at error before using either
    // field.
    if (stream.frames.empty()) stream.error = "no frames in " + ivf;
    return stream;
}

// The planes of `frame`'s rectangle, packed row after row, the way the
// reference decoders write them.
inline std::string PackedPlanes(const BitmapBuffer& frame) {
    std::string out;
    // A buffer without storage, or a format without a layout, gives an empty string.
    const auto layout = frame.storage() ? LayoutOf(frame.storage()->GetPixelFormat()) : std::nullopt;
    if (!layout) return out;
    auto& storage = *frame.storage();
    Planes planes;
    switch (storage.GetPixelFormat()) {
        case PixelFormat::kI420: planes = PlanesOf(*storage.GetI420()); break;
        case PixelFormat::kI42010bit: planes = PlanesOf(*storage.GetI42010bit()); break;
        case PixelFormat::kI444: planes = PlanesOf(*storage.GetI444()); break;
        case PixelFormat::kI44410bit: planes = PlanesOf(*storage.GetI44410bit()); break;
        case PixelFormat::kI44412bit: planes = PlanesOf(*storage.GetI44412bit()); break;
        // Formats outside the planar YUV cases above, NV12 among them, also give an empty string.
        default: return out;
    }
    for (int plane = 0; plane < layout->planeCount; ++plane) {
        const PlaneLayout& shape = layout->planes[plane];
        for (int64_t row = 0; row < shape.Rows(frame.rect.height); ++row) {
            // Offset finds the rectangle's first sample in this plane. Only RowBytes are appended
            // per row while the step is the stride, so row padding never reaches the output.
            const uint8_t* start = planes.data[plane] + shape.Offset(frame.rect.x, frame.rect.y, planes.stride[plane]) +
                                   row * planes.stride[plane];
            out.append(reinterpret_cast<const char*>(start), static_cast<size_t>(shape.RowBytes(frame.rect.width)));
        }
    }
    return out;
}

}  // namespace vopa::testing
