// The visible text of RTF (clipboard contents of a remote computer): any
// bytes give a text, as well-formed UTF-8, never longer than the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/strings/rtf_text.h"
#include "base/strings/utf.h"
#include "fuzz/fuzz_input.h"

using vopa::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = vopa::RtfToText(vopa::fuzz::AsText(data, size));
    Require(text.size() <= size, "the text is no longer than the document");
    Require(text.empty() || !vopa::Utf8ToWide(text).empty(), "the text is well-formed UTF-8");
    return 0;
}
