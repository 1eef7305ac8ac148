#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/vnc/vnce_scratch_buffer.h"
#include "protocol/vnc/vnce_zlib_stream.h"

namespace vopa {

// A rectangle of the current update (or a tile of it), in host order.
struct VnceRect {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    int32_t encoding = 0;
};

// Rows of pixels straight from the input or the scratch buffer: Raw, and the
// pixel data of Zlib, ZlibHex, ZRLE, Tight and the Apple encodings.
struct RawDecoderState {
    enum Resume : int32_t { kStart, kRows, kFinished };

    int32_t resume = kFinished;
    uint32_t rowBytes = 0;
    uint16_t x = 0;
    uint16_t y = 0;  // the next row to decode
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t rowsLeft = 0;
    int32_t encoding = 0;
    const uint32_t* paletteOverride = nullptr;  // framebuffer-format entries; null: the colour map
};

struct RreDecoderState {
    enum Resume : int32_t { kStart, kSubrects, kFinished };

    int32_t resume = kFinished;
    VnceRect rect;
    uint32_t subrectsLeft = 0;
};

// Hextile and ZlibHex. The colours carry over from tile to tile and from
// rectangle to rectangle for the connection's lifetime.
struct HextileDecoderState {
    enum Resume : int32_t { kStart, kTileHeader, kZlibRawTile, kRawTile, kZlibRectsTile, kRectsTile, kFinished };
    enum ContentResume : int32_t { kContentStart, kSubrects, kContentDone };

    int32_t resume = kFinished;
    int32_t contentResume = kContentStart;
    VnceRect rect;
    VnceRect tile;
    uint8_t subencoding = 0;
    uint32_t headerBytes = 0;
    uint32_t background = 0;  // in the input format
    uint32_t foreground = 0;
    uint8_t subrectsLeft = 0;
    ZlibStreamState rawTileStream;
    ZlibStreamState rectsTileStream;
};

struct ZrleDecoderState {
    enum Resume : int32_t {
        kStart,
        kTileHeader,
        kRaw,
        kSolid,
        kPackedPalette,
        kPlainRlePixel,
        kPlainRleLength,
        kPaletteRlePalette,
        kPaletteRleIndex,
        kPaletteRleLength,
        kFinished,
    };

    int32_t resume = kFinished;
    uint8_t subencoding = 0;
    VnceRect rect;
    VnceRect tile;
    std::array<uint32_t, 128> palette{};  // framebuffer format
    uint32_t paletteSize = 0;
    uint32_t packedBytes = 0;
    uint32_t written = 0;   // pixels of the tile written so far, row by row
    uint32_t runLength = 0;  // of the run whose length bytes are being read
    uint32_t runColour = 0;  // framebuffer format
};

// Rows of the Tight gradient filter: the row above is the prediction's
// reference, so rows are at most 2048 pixels.
struct TightGradientState {
    static constexpr uint32_t kMaxWidth = 2048;
    enum Resume : int32_t { kStart, kRows, kFinished };

    int32_t resume = kFinished;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t rowsLeft = 0;
    uint32_t rowBytes = 0;
    // Components of each pixel in bytes 0 to 2.
    std::array<uint32_t, kMaxWidth> current{};
    std::array<uint32_t, kMaxWidth> above{};
};

class VnceTightJpeg;

struct TightDecoderState {
    enum Resume : int32_t {
        kStart,
        kFillPixel,
        kFilterId,
        kPaletteSize,
        kPalette,
        kUncompressed,
        kLength,
        kCompressed,
        kJpegLength,
        kJpeg,
        kFinished,
    };

    TightDecoderState();
    ~TightDecoderState();

    int32_t resume = kFinished;
    uint8_t control = 0;
    ZlibStreamState streams[4];
    int32_t stream = 0;
    uint32_t dataLength = 0;
    uint32_t lengthBytes = 0;  // compact-length bytes read so far
    uint8_t filter = 0;
    int32_t dataFormat = 0;
    uint32_t paletteSize = 0;
    std::array<uint32_t, 256> palette{};  // framebuffer format
    std::unique_ptr<VnceTightJpeg> jpeg;   // only during a JPEG rectangle
    TightGradientState gradient;
};

// Cursor images are converted into one reused buffer; an image over its
// limit is skipped as its bytes arrive.
struct CursorDecoderState {
    static constexpr size_t kMaxImageBytes = size_t{2} << 20;
    static constexpr size_t kInitialCapacity = 16;
    enum Resume : int32_t { kStart, kPayload, kSkip, kFinished };

    CursorDecoderState() { image.reserve(kInitialCapacity); }

    int32_t resume = kFinished;
    uint64_t skipLeft = 0;
    std::vector<uint8_t> image;
};

// Per-connection state of the rectangle decoders, kept inside the RFB
// context: resume points, the zlib streams, the scratch buffer and the
// cursor image. It constructs itself ready and releases what it holds when
// destroyed.
struct VncDecoderState {
    VnceScratchBuffer scratch;
    RawDecoderState raw;
    RreDecoderState rre;
    HextileDecoderState hextile;
    ZlibStreamState zlib;
    ZlibStreamState zrleStream;
    ZrleDecoderState zrle;
    TightDecoderState tight;
    ZlibStreamState apple1000;
    ZlibStreamState apple1001;
    CursorDecoderState cursor;
};

}  // namespace vopa
