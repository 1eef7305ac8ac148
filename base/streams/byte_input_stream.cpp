#include "base/streams/byte_input_stream.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "base/logging/log.h"
#include "base/logging/unknown_log_component.h"
#include "base/streams/base64.h"

namespace vopa {

const uint8_t* ByteInputStream::Data(uint64_t /*minLength*/) { return Data(); }

int64_t ByteInputStream::Find(const char* text) {
    const uint64_t available = Available();
    const std::string_view needle(text);
    if (available < needle.size()) return -1;
    if (needle.empty()) return 0;
    // Every start position up to and including the last one at which the
    // whole text still fits is a candidate.
    const std::string_view haystack(reinterpret_cast<const char*>(Data()), available);
    const auto position = haystack.find(needle);
    return position == std::string_view::npos ? -1 : static_cast<int64_t>(position);
}

bool ByteInputStream::ReadUntil(std::string& out, std::string delimiter) {
    // Find sees the delimiter up to its first NUL; consume exactly that much.
    const char* text = delimiter.c_str();
    const int64_t offset = Find(text);
    if (offset < 0) return false;
    const uint64_t length = static_cast<uint64_t>(offset) + std::strlen(text);
    out.assign(reinterpret_cast<const char*>(Data(length)), static_cast<std::size_t>(offset));
    Consume(length);
    return true;
}

void ByteInputStream::ReadAllAsBase64(std::string& out) {
    const uint64_t available = Available();
    const uint64_t textSize = (4 * available + 16) / 3;  // the text and its NUL always fit
    // Written in place: `out` is replaced only when encoding succeeds.
    std::string text(textSize, '\0');
    const int64_t written = b64_ntop(Data(available), available, text.data(), textSize);
    Consume(available);
    if (written < 0) {
        VOPA_LOG_INFO(GetUnknownLogComponent(), "b64_ntop failed");
        return;
    }
    text.resize(static_cast<std::size_t>(written));
    out = std::move(text);
}

}  // namespace vopa
