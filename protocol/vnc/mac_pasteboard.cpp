/*
 * Converts a list of typed clipboard items to and from its byte form. Reading and writing go
 * through a small cursor class each, whose methods log the message given for a field and return
 * false when it fails. The item functions chain those calls with short-circuit operators, so the
 * first failure ends the whole run. ReadItem and WriteItem must keep the same field order: UTI, an
 * uninterpreted number, tag count, tags, data.
 */
#include "protocol/vnc/mac_pasteboard.h"

#include <string_view>

#include "base/logging/log.h"
#include "base/logging/unknown_log_component.h"
#include "protocol/vnc/vnc_wire.h"

namespace vopa {
namespace {

// Reads fields front to back, each checked against the bytes left.
class FieldReader {
public:
    FieldReader(const uint8_t* bytes, size_t length) : at_(bytes), left_(length) {}

    bool Number(uint32_t* value, const char* failure) {
        // Nothing is consumed on failure; at_ and left_ move only through Skip, always together.
        if (left_ < 4) return Fail(failure);
        *value = vnc_wire::ReadU32(at_);
        Skip(4);
        return true;
    }

    // A length and that many bytes.
    template <typename Buffer>
    bool Sized(Buffer* out, const char* sizeFailure, const char* failure) {
        uint32_t size = 0;
        if (!Number(&size, sizeFailure)) return false;
        // The size is compared with what is left before anything is copied, so a claimed
        // 0xFFFFFFFF neither moves the pointer out of range nor allocates that much.
        if (left_ < size) return Fail(failure);
        out->assign(at_, at_ + size);
        Skip(size);
        return true;
    }

private:
    static bool Fail(const char* failure) {
        VOPA_LOG_ERROR(GetUnknownLogComponent(), "{}", failure);
        return false;
    }
    // The caller has checked that `count` is at most left_; otherwise the unsigned subtraction
    // would wrap.
    void Skip(size_t count) {
        at_ += count;
        left_ -= count;
    }

    const uint8_t* at_;
    size_t left_;
};

// On false the item may be partly filled, so the caller must drop it. The number called unknown is
// read past and not kept; WriteItem puts 0 in its place.
bool ReadItem(FieldReader& reader, MacPasteboardItem* item) {
    uint32_t unknown = 0;
    uint32_t tagCount = 0;
    if (!reader.Sized(&item->uti, "Could not id size", "Could not read id") ||
        !reader.Number(&unknown, "Could not read unknown") || !reader.Number(&tagCount, "Could not read tags num")) {
        return false;
    }
    // No space is reserved from tagCount. Each tag takes at least 8 bytes for its two lengths, so
    // an inflated count soon runs out of input.
    for (uint32_t i = 0; i < tagCount; ++i) {
        std::pair<std::string, std::string> tag;
        if (!reader.Sized(&tag.first, "Could not read k size", "Could not read k") ||
            !reader.Sized(&tag.second, "Could not read v size", "Could not read v")) {
            return false;
        }
        item->tags.push_back(std::move(tag));
    }
    return reader.Sized(&item->data, "Could not read data len", "Could not read data");
}

class FieldWriter {
public:
    explicit FieldWriter(ByteOutputStream& stream) : stream_(stream) {}

    bool Number(size_t value, const char* failure) {
        uint8_t bytes[4];
        // A size that needs more than 32 bits is refused, since the cast below would cut it to a
        // wrong length.
        if (value > UINT32_MAX) return Fail(failure);
        vnc_wire::PutU32(bytes, static_cast<uint32_t>(value));
        return stream_.Write(bytes, 4) || Fail(failure);
    }
    bool Raw(const void* bytes, size_t length, const char* failure) {
        // An empty field is only its length; the stream is not called with what may be a null
        // pointer.
        return length == 0 || stream_.Write(bytes, length) || Fail(failure);
    }

private:
    static bool Fail(const char* failure) {
        VOPA_LOG_ERROR(GetUnknownLogComponent(), "{}", failure);
        return false;
    }

    ByteOutputStream& stream_;
};

bool WriteItem(FieldWriter& writer, const MacPasteboardItem& item) {
    if (!writer.Number(item.uti.size(), "Could not write id len") ||
        !writer.Raw(item.uti.data(), item.uti.size(), "Could not write id") ||
        !writer.Number(0, "Could not write unknown") || !writer.Number(item.tags.size(), "Could not write tags num")) {
        return false;
    }
    for (const auto& [key, value] : item.tags) {
        if (!writer.Number(key.size(), "Could not write first len") ||
            !writer.Raw(key.data(), key.size(), "Could not write first") ||
            !writer.Number(value.size(), "Could not write second len") ||
            !writer.Raw(value.data(), value.size(), "Could not write second")) {
            return false;
        }
    }
    return writer.Number(item.data.size(), "Could not write data len") &&
           writer.Raw(item.data.data(), item.data.size(), "Could not write data");
}

MacPasteboardItem MakeItem(const char* uti, const char* osType, const uint8_t* bytes, size_t length) {
    MacPasteboardItem item;
    item.uti = uti;
    item.tags.emplace_back("com.apple.ostype", osType);
    item.data.assign(bytes, bytes + length);
    return item;
}

}  // namespace

bool MacPasteboard::Read(const uint8_t* bytes, size_t length) {
    // Cleared before the first read, so a failure at the count leaves an empty list rather than
    // the previous items.
    items_.clear();
    FieldReader reader(bytes, length);
    uint32_t count = 0;
    if (!reader.Number(&count, "Could not read unknown")) return false;
    // The count is the server's word: items are added as they are read whole.
    for (uint32_t i = 0; i < count; ++i) {
        MacPasteboardItem item;
        if (!ReadItem(reader, &item)) return false;
        items_.push_back(std::move(item));
    }
    return true;
}

// Fields go straight to the stream, so after a failure it may already hold the start of the list.
bool MacPasteboard::Write(ByteOutputStream& stream) const {
    FieldWriter writer(stream);
    if (!writer.Number(items_.size(), "Could not write pi size")) return false;
    for (const MacPasteboardItem& item : items_) {
        if (!WriteItem(writer, item)) return false;
    }
    return true;
}

// Appends without looking for an earlier text item: two calls give two items.
bool MacPasteboard::AddText(const uint8_t* bytes, size_t length) {
    items_.push_back(MakeItem(kTextUti, "utf8", bytes, length));
    return true;
}

bool MacPasteboard::AddRtf(const uint8_t* bytes, size_t length) {
    items_.push_back(MakeItem(kRtfUti, "RTF", bytes, length));
    return true;
}

// The decision rests on the exact UTI alone; the ostype tag is not consulted.
int32_t MacPasteboardFormatOf(const MacPasteboardItem& item) {
    if (item.uti == MacPasteboard::kTextUti) return 1;
    if (item.uti == MacPasteboard::kRtfUti) return 4;
    if (item.uti == MacPasteboard::kTiffUti) return 16;
    return 0;
}

}  // namespace vopa
