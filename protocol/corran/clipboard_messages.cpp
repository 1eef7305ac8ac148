/*
 * Translates between clipboard type bits and the wire's format enum. A bit mask becomes a list of
 * formats; a received request or content message becomes one bit through a shared template, which
 * keeps a format left out apart from one sent with an unrecognized value.
 */
#include "protocol/corran/clipboard_messages.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <string>

namespace vopa::corran {
namespace {

using google::protobuf::internal::WireFormatLite;

constexpr uint32_t kText = 0x1;
constexpr uint32_t kHtml = 0x2;
constexpr uint32_t kRtf = 0x4;

// A value the schema does not know is kept among the unknown fields, and
// the field itself reads as its default (text).
bool HoldsUnknownFormat(const std::string& unknownFields) {
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(unknownFields.data()),
                                                 static_cast<int>(unknownFields.size()));
    // ReadTag gives 0 at the end of the data or on an invalid tag, and either ends the search.
    while (const uint32_t tag = input.ReadTag()) {
        if (WireFormatLite::GetTagFieldNumber(tag) == 1) return true;
        if (!WireFormatLite::SkipField(&input, tag)) return false;
    }
    return false;
}

template <typename Message>
uint32_t FormatFieldBit(const Message& message) {
    // has_format() is false in both cases, so the unknown fields decide: an omitted format goes on
    // to the default's bit, 0x1, an unrecognized one yields 0.
    if (!message.has_format() && HoldsUnknownFormat(message.unknown_fields())) return 0;
    return ClipboardTypeBit(message.format());
}

}  // namespace

std::vector<rtcproto::ClipboardFormat> WireClipboardFormats(uint32_t types) {
    std::vector<rtcproto::ClipboardFormat> formats;
    // The order is RTF, HTML, text, not that of the bits: 0x5 gives RTF then text. Other bits are
    // ignored, and 0 gives an empty list.
    if (types & kRtf) formats.push_back(rtcproto::CLIPBOARD_FORMAT_RTF);
    if (types & kHtml) formats.push_back(rtcproto::CLIPBOARD_FORMAT_HTML);
    if (types & kText) formats.push_back(rtcproto::CLIPBOARD_FORMAT_TEXT);
    return formats;
}

uint32_t ClipboardTypeBit(int format) {
    switch (format) {
        case rtcproto::CLIPBOARD_FORMAT_TEXT:
            return kText;
        case rtcproto::CLIPBOARD_FORMAT_RTF:
            return kRtf;
        case rtcproto::CLIPBOARD_FORMAT_HTML:
            return kHtml;
        default:
            return 0;
    }
}

uint32_t ClipboardTypeBit(const rtcproto::ClipboardRequestContentMesg& request) { return FormatFieldBit(request); }

uint32_t ClipboardTypeBit(const rtcproto::ClipboardContentMesg& content) { return FormatFieldBit(content); }

}  // namespace vopa::corran
