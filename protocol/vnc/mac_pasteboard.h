#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/streams/byte_output_stream.h"
#include "protocol/vnc/mac_pasteboard_item.h"

namespace vopa {

// The clipboard of Apple servers: a list of typed items, serialised with
// big-endian 32-bit lengths in front of every string and buffer.
class MacPasteboard {
public:
    static constexpr const char* kTextUti = "public.utf8-plain-text";
    static constexpr const char* kRtfUti = "public.rtf";
    static constexpr const char* kTiffUti = "public.tiff";

    // Replaces the items with those of `bytes`; true when the whole list was
    // read. On failure the items read whole so far stay. Bytes after the
    // last item are ignored.
    bool Read(const uint8_t* bytes, size_t length);
    // True when every field was written; false when the stream refused one.
    bool Write(ByteOutputStream& stream) const;

    bool AddText(const uint8_t* bytes, size_t length);
    bool AddRtf(const uint8_t* bytes, size_t length);
    void Clear() { items_.clear(); }

    const std::vector<MacPasteboardItem>& items() const { return items_; }
    std::vector<MacPasteboardItem>& items() { return items_; }

private:
    std::vector<MacPasteboardItem> items_;
};

// The clipboard format code of an item's UTI (1 text, 4 RTF, 16 TIFF), or 0
// for a UTI this client does not take.
int32_t MacPasteboardFormatOf(const MacPasteboardItem& item);

}  // namespace vopa
