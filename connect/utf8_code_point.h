#pragma once

#include <cstdint>

namespace vopa {

enum class Utf8Status : int32_t {
    Ok = 0,
    Truncated = 1,            // the text ends inside the sequence, or is at its end
    InvalidLead = 2,          // 0x80 to 0xBF or 0xF8 to 0xFF
    InvalidContinuation = 3,  // a following byte outside 0x80 to 0xBF
    Overlong = 4,             // fewer bytes would have held the value
    OutOfRange = 5,           // above 0x10FFFF or a surrogate
};

// Decodes the sequence at `cursor`. On Ok the cursor moves past it and
// `codePoint` holds its value; otherwise neither changes, so a caller can
// replace the bad byte and go on. Checks run in the order of the statuses'
// values, except that a surrogate or too large value is reported before an
// overlong form.
Utf8Status DecodeUtf8CodePoint(const char*& cursor, const char* end, char32_t& codePoint);

}  // namespace vopa
