// UTF-8 helpers: the UTF-16 and UTF-32 conversions and the code-point
// decoder agree on which texts are UTF-8, and a valid text converted to
// UTF-16 or decoded to code points converts back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/strings/utf.h"
#include "connect/utf8_code_point.h"
#include "fuzz/fuzz_input.h"

using vopa::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = vopa::fuzz::AsText(data, size);

    std::u32string codePoints;
    const char* cursor = text.data();
    const char* const end = text.data() + text.size();
    bool decoded = true;
    while (cursor != end) {
        const char* const before = cursor;
        char32_t codePoint = 0;
        if (vopa::DecodeUtf8CodePoint(cursor, end, codePoint) != vopa::Utf8Status::Ok) {
            Require(cursor == before, "a refused sequence leaves the cursor");
            decoded = false;
            break;
        }
        Require(cursor > before && cursor <= end, "a decoded sequence moves the cursor within the text");
        codePoints.push_back(codePoint);
    }

    const std::u16string wide = vopa::Utf8ToWide(text);
    const bool valid = text.empty() || !wide.empty();
    Require(valid == decoded, "the converter and the decoder agree on what is UTF-8");
    if (!valid) return 0;
    Require(vopa::WideToUtf8(wide) == text.substr(0, text.find('\0')), "UTF-16 converts back up to a NUL");
    Require(vopa::Utf32ToUtf8(codePoints) == text, "code points convert back");
    return 0;
}
