#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/streams/byte_output_stream.h"

// Base64 of RFC 4648 section 4: the standard alphabet, "=" padding, no line
// breaks. Failures are logged at info on the component "unknown".

// Writes the text of `sourceLength` bytes and a NUL into `target`; returns
// the text length without the NUL, or -1 when `targetSize` is too small.
int64_t b64_ntop(const uint8_t* source, std::size_t sourceLength, char* target, std::size_t targetSize);

// Decodes the NUL-terminated `text`, skipping white space; returns the byte
// count, or -1 for text that is not base64 or a target that is too small.
// With a null target it only counts. Decoding needs room for one byte beyond
// the result.
int64_t b64_pton(const char* text, uint8_t* target, std::size_t targetSize);

namespace vopa {

// The base64 text of `bytes`; empty on failure.
std::string Base64Encode(const std::string& bytes);

// Decodes `text` and hands the bytes to `out` in one Write. Text that does
// not decode writes nothing.
void Base64Decode(const std::string& text, ByteOutputStream& out);

// The decoded bytes of `text`; empty when it does not decode or decodes to
// more than 2 MiB.
std::string Base64DecodeToString(const std::string& text);

// The most that Base64DecodeToString returns.
inline constexpr uint64_t kBase64DecodeLimit = 0x200000;

}  // namespace vopa
