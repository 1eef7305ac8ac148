/*
 * Writes a JSON tree as indented text by recursion, with each step appending to one shared output
 * string. AppendValue picks the form: FlatText for scalars and empty containers, otherwise
 * AppendObject or AppendArray, which call it again with a deeper indent for children on their own
 * lines. An opening bracket goes where the output stands, so the passed indent is used only for
 * inner lines and the closing bracket.
 */
#include "contacts/styled_json_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "contacts/json_text.h"

namespace vopa {
namespace {

constexpr std::size_t kIndentSize = 3;
constexpr std::size_t kRightMargin = 74;

}  // namespace

std::string StyledJsonWriter::Write(const Json::Value& root) const {
    std::string out;
    AppendValue(root, std::string(), out);
    out.push_back('\n');
    return out;
}

void StyledJsonWriter::AppendValue(const Json::Value& value, const std::string& indent, std::string& out) const {
    if (IsFlat(value)) out += FlatText(value);
    else if (value.isObject()) AppendObject(value, indent, out);
    else AppendArray(value, indent, out);
}

void StyledJsonWriter::AppendObject(const Json::Value& object, const std::string& indent, std::string& out) const {
    // std::string compares as unsigned bytes, which is the order on disk.
    std::vector<std::string> names = object.getMemberNames();
    std::sort(names.begin(), names.end());
    const std::string inner = indent + std::string(kIndentSize, ' ');
    out += "{\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        out += inner;
        out += JsonQuotedString(names[i]);
        out += " : ";
        AppendValue(object[names[i]], inner, out);
        if (i + 1 < names.size()) out.push_back(',');
        out.push_back('\n');
    }
    out += indent;
    out.push_back('}');
}

void StyledJsonWriter::AppendArray(const Json::Value& array, const std::string& indent, std::string& out) const {
    const Json::ArrayIndex size = array.size();
    std::vector<std::string> flatTexts;
    bool oneLine = true;
    for (Json::ArrayIndex i = 0; oneLine && i < size; ++i) oneLine = IsFlat(array[i]);
    // The array has at least one element here, because AppendValue sends empty ones to FlatText;
    // with none, size - 1 would wrap around.
    if (oneLine) {
        // "[ " and " ]" around the elements, ", " between them.
        std::size_t length = 4 + (size - 1) * 2;
        for (Json::ArrayIndex i = 0; i < size; ++i) {
            flatTexts.push_back(FlatText(array[i]));
            length += flatTexts.back().size();
        }
        // Counts bytes, without the indentation or a member name before the array. Quoted texts of
        // 34 and 33 bytes give 4 + 2 + 67 = 73 and stay on one line; one byte more breaks the
        // array up.
        oneLine = length < kRightMargin;
    }
    if (oneLine) {
        out += "[ ";
        for (std::size_t i = 0; i < flatTexts.size(); ++i) {
            if (i > 0) out += ", ";
            out += flatTexts[i];
        }
        out += " ]";
        return;
    }
    const std::string inner = indent + std::string(kIndentSize, ' ');
    out += "[\n";
    for (Json::ArrayIndex i = 0; i < size; ++i) {
        out += inner;
        AppendValue(array[i], inner, out);
        if (i + 1 < size) out.push_back(',');
        out.push_back('\n');
    }
    out += indent;
    out.push_back(']');
}

bool StyledJsonWriter::IsFlat(const Json::Value& value) {
    // empty() is reached only for containers, so an empty string counts as flat through the first
    // half.
    return !(value.isObject() || value.isArray()) || value.empty();
}

std::string StyledJsonWriter::FlatText(const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue: return "null";
        case Json::intValue: return fmt::format("{}", value.asLargestInt());
        case Json::uintValue: return fmt::format("{}", value.asLargestUInt());
        case Json::realValue: return JsonDoubleText(value.asDouble());
        case Json::booleanValue: return value.asBool() ? "true" : "false";
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            // Takes both ends of the text instead of a C string, so a zero byte inside it does not
            // cut it short.
            value.getString(&begin, &end);
            return JsonQuotedString(std::string_view(begin, static_cast<std::size_t>(end - begin)));
        }
        case Json::arrayValue: return "[]";
        case Json::objectValue: return "{}";
    }
    // Each value type returns above; this covers a value outside the enumeration.
    return "null";
}

}  // namespace vopa
