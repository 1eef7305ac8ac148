/*
 * Decodes the JPEG of a Tight rectangle with libjpeg, straight into the framebuffer, while its
 * bytes are still arriving. Decode goes through header, start, scanlines and skipping the rest,
 * and step_ remembers where to go on. Present shows the library the input of the current call and
 * counts what it used; when that is too little the library suspends, and Suspended decides whether
 * waiting can help. Library errors come back by longjmp as a false result.
 */
#include "protocol/vnc/vnce_tight_jpeg.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>

#include "base/logging/log.h"
#include "protocol/vnc/vnce_decoders.h"
#include "protocol/vnc/vnce_framebuffer_access.h"
#include "protocol/vnc/vnce_logs.h"

namespace vopa {
namespace {

constexpr JDIMENSION kMaxJpegWidth = 2048;

// manager has to stay the first member, because ErrorExit casts the library's pointer to it back
// to the whole struct. The same holds for SourceManager.
struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

struct SourceManager {
    jpeg_source_mgr manager;
    uint64_t pendingSkip = 0;  // bytes to skip that had not arrived yet
};

void LogLibraryMessage(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    VOPA_LOG_DEBUG(VnceTightLog(), "Tight jpeg: {}", text);
}

// The library requires that error_exit does not return. Control goes to the latest setjmp on
// error.jump, whose function must still be running.
[[noreturn]] void ErrorExit(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    VOPA_LOG_ERROR(VnceTightLog(), "Tight jpeg: {}", text);
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void InitSource(j_decompress_ptr) { VOPA_LOG_TRACE(VnceTightLog(), "Tight jpeg: source manager init source"); }
void TermSource(j_decompress_ptr) { VOPA_LOG_TRACE(VnceTightLog(), "Tight jpeg: source manager term source"); }

// No bytes beyond those presented: the library suspends until the next call.
boolean FillInputBuffer(j_decompress_ptr) {
    VOPA_LOG_TRACE(VnceTightLog(), "Tight jpeg: source manager fill input buffer");
    return FALSE;
}

// This callback cannot suspend, so a skip beyond the buffer is noted for Present: skipping 500
// with 200 in the buffer leaves 300 pending.
void SkipInputData(j_decompress_ptr info, long count) {
    VOPA_LOG_TRACE(VnceTightLog(), "Tight jpeg: source manager skip input");
    if (count <= 0) return;
    auto* source = reinterpret_cast<SourceManager*>(info->src);
    const size_t skip = std::min<size_t>(static_cast<size_t>(count), source->manager.bytes_in_buffer);
    source->manager.next_input_byte += skip;
    source->manager.bytes_in_buffer -= skip;
    source->pendingSkip += static_cast<uint64_t>(count) - skip;
}

}  // namespace

struct VnceTightJpeg::Library {
    Library() {
        // The error manager has to be in place before jpeg_create_decompress, which reports
        // through it. The source is attached afterwards, because creation clears the rest of the
        // struct.
        decompressor.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = ErrorExit;
        error.manager.output_message = LogLibraryMessage;
        jpeg_create_decompress(&decompressor);
        source.manager.init_source = InitSource;
        source.manager.fill_input_buffer = FillInputBuffer;
        source.manager.skip_input_data = SkipInputData;
        source.manager.resync_to_restart = jpeg_resync_to_restart;
        source.manager.term_source = TermSource;
        decompressor.src = &source.manager;
    }
    ~Library() { jpeg_destroy_decompress(&decompressor); }

    // Each library call runs under its own jump point: false when the
    // library ended in an error. Nothing with a destructor lives in these
    // frames, so the jump skips no clean-up.
    bool ReadHeader(int* result) {
        // setjmp gives 0 when called directly and 1 when ErrorExit jumps back here.
        if (setjmp(error.jump)) return false;
        *result = jpeg_read_header(&decompressor, TRUE);
        return true;
    }
    bool CalcOutputDimensions() {
        if (setjmp(error.jump)) return false;
        jpeg_calc_output_dimensions(&decompressor);
        return true;
    }
    // A true result says just that no error occurred; *started stays FALSE when the library
    // suspended.
    bool StartDecompress(boolean* started) {
        if (setjmp(error.jump)) return false;
        *started = jpeg_start_decompress(&decompressor);
        return true;
    }
    bool ReadScanline(uint8_t* row, JDIMENSION* lines) {
        if (setjmp(error.jump)) return false;
        JSAMPROW rows[1] = {row};
        *lines = jpeg_read_scanlines(&decompressor, rows, 1);
        return true;
    }

    // Holds pointers to error and source below, so a Library must not be copied or moved.
    jpeg_decompress_struct decompressor{};
    ErrorManager error{};
    SourceManager source{};
};

VnceTightJpeg::VnceTightJpeg(uint32_t length) : library_(std::make_unique<Library>()), remaining_(length) {}

VnceTightJpeg::~VnceTightJpeg() = default;

// Runs one library call on the input from *consumed on, then advances *consumed and remaining_ by
// what it took. Bytes the library read but gave back on suspending count as unused and have to be
// presented again.
template <typename Call>
bool VnceTightJpeg::Present(const uint8_t* bytes, size_t count, size_t* consumed, Call call) {
    SourceManager& source = library_->source;
    // An open skip is settled first. If it is still not complete, no input is left to give, so the
    // library cannot read bytes it meant to skip.
    if (source.pendingSkip > 0) {
        const uint64_t skipped = std::min<uint64_t>({source.pendingSkip, count - *consumed, remaining_});
        source.pendingSkip -= skipped;
        remaining_ -= static_cast<uint32_t>(skipped);
        *consumed += static_cast<size_t>(skipped);
    }
    // Limited to the JPEG's own bytes: with 100 remaining and 250 available, the library sees 100
    // and the next rectangle's data stays untouched.
    const size_t given = std::min<size_t>(count - *consumed, remaining_);
    // True when the library has been shown everything up to the JPEG's end, or when none of it
    // remains. Given 80 of 200 remaining bytes it is false, and suspending then means waiting.
    sawTheRest_ = remaining_ == 0 || (source.pendingSkip == 0 && given == remaining_);
    source.manager.next_input_byte = bytes + *consumed;
    source.manager.bytes_in_buffer = given;
    VOPA_LOG_TRACE(VnceTightLog(), "Tight jpeg: source manager start length: {}", given);
    const bool ok = call();
    const size_t used = given - source.manager.bytes_in_buffer;
    if (used > 0) {
        VOPA_LOG_TRACE(VnceTightLog(), "Tight jpeg: source manager bytes left: {}, consumed: {}",
                       source.manager.bytes_in_buffer, used);
    }
    *consumed += used;
    remaining_ -= static_cast<uint32_t>(used);
    return ok;
}

// Judges by the latest Present, so it has to be called right after the library call that
// suspended.
int32_t VnceTightJpeg::Suspended() const {
    // The library waits for bytes beyond the JPEG's length: they will never come.
    if (!sawTheRest_) return kVnceMore;
    VOPA_LOG_ERROR(VnceTightLog(), "Tight jpeg: the data ends inside the picture");
    return kVnceFailed;
}

int32_t VnceTightJpeg::Decode(VncContext* context, int32_t framebufferFormat, const uint8_t* bytes, size_t count,
                              size_t* consumed) {
    *consumed = 0;
    const VncUpdateState& rect = context->update;
    // Each step falls through to the next within one call, as far as the input reaches. A
    // suspended step is repeated in the next call.
    if (step_ == kHeader) {
        int header = 0;
        if (!Present(bytes, count, consumed, [&] { return library_->ReadHeader(&header); })) return kVnceFailed;
        if (header == JPEG_SUSPENDED) return Suspended();
        jpeg_decompress_struct& decompressor = library_->decompressor;
        if (!library_->CalcOutputDimensions()) return kVnceFailed;
        // Scanlines are written into rows of the rectangle's width, so a picture of another size
        // would not fit them.
        if (decompressor.output_width != rect.width || decompressor.output_height != rect.height) {
            VOPA_LOG_ERROR(VnceTightLog(), "jpeg height and width dont match rectangle");
            return kVnceFailed;
        }
        if (decompressor.output_width > kMaxJpegWidth) {
            VOPA_LOG_ERROR(VnceTightLog(), "jpeg scanline width is too big");
            return kVnceFailed;
        }
        // Scanlines go straight into the framebuffer in its own byte order.
        decompressor.out_color_space = framebufferFormat == kVnc32BitBGRA ? JCS_EXT_RGBX : JCS_EXT_BGRX;
        // Reading the header sets defaults for these options, so they are chosen after it and
        // before the start.
        decompressor.dct_method = JDCT_IFAST;
        step_ = kStart;
    }
    if (step_ == kStart) {
        boolean started = FALSE;
        if (!Present(bytes, count, consumed, [&] { return library_->StartDecompress(&started); })) return kVnceFailed;
        if (!started) return Suspended();
        step_ = kScanlines;
    }
    if (step_ == kScanlines) {
        jpeg_decompress_struct& decompressor = library_->decompressor;
        // The library's own output_scanline is the row counter, so after a suspension the loop
        // goes on with the first row not yet finished.
        while (decompressor.output_scanline < decompressor.output_height) {
            const uint32_t line = decompressor.output_scanline;
            VnceRows row;
            if (!vnce_get_rect_buffer(context, rect.x, rect.y + line, rect.width, 1, &row)) {
                VOPA_LOG_ERROR(VnceTightLog(), "bad rect to jpeg_decomp");
                return kVnceFailed;
            }
            JDIMENSION lines = 0;
            if (!Present(bytes, count, consumed, [&] { return library_->ReadScanline(row.pixels, &lines); })) {
                return kVnceFailed;
            }
            if (lines == 0) return Suspended();
            VOPA_LOG_TRACE(VnceTightLog(), "Tight jpeg: scanline: {} of {}", line, decompressor.output_height);
            vnce_rect_updated(context, rect.x, rect.y + line, rect.width, 1);
        }
        VOPA_LOG_TRACE(VnceTightLog(), "Tight jpeg: done");
        // From here on only remaining_ matters. Present must not be called again, since it uses
        // library_.
        library_.reset();
        step_ = kSkipRest;
    }
    // What the library left of the JPEG is skipped as it arrives.
    const uint32_t skipped = static_cast<uint32_t>(std::min<size_t>(count - *consumed, remaining_));
    *consumed += skipped;
    remaining_ -= skipped;
    // Finished as soon as the announced length is used up; bytes after it are left for the caller.
    return remaining_ > 0 ? kVnceMore : kVnceFinished;
}

}  // namespace vopa
