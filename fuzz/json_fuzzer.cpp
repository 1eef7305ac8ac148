// The lenient JSON reader of computer files, token lists and the logger
// configuration, in both syntaxes, and the writer of computer files: a
// parsed value written out parses to a value that writes the same text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/strings/parse_json.h"
#include "contacts/styled_json_writer.h"
#include "fuzz/fuzz_input.h"

using vopa::JsonSyntax;
using vopa::ParseJson;
using vopa::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = vopa::fuzz::AsText(data, size);
    std::string errors;
    if (!ParseJson(text, JsonSyntax::Classic, &errors)) Require(!errors.empty(), "a refused text says why");
    const std::optional<Json::Value> value = ParseJson(text, JsonSyntax::Relaxed);
    if (!value) return 0;
    const std::string written = vopa::StyledJsonWriter().Write(*value);
    const std::optional<Json::Value> again = ParseJson(written);
    Require(again.has_value(), "a written value parses");
    Require(vopa::StyledJsonWriter().Write(*again) == written, "a written value writes the same again");
    return 0;
}
