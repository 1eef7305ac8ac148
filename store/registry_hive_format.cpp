/*
 * Turns a hive into text and back. Names and string data are escaped on writing, so a raw tab or
 * newline is only ever a separator, and the reader can split lines and fields first and decode
 * afterwards. Reading is strict: the first malformed line, repeated key or value, or wrong record
 * count refuses the whole text. The records go into a fresh hive that replaces the caller's only
 * once the end line has been checked.
 */
#include "store/registry_hive_format.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/strings/hex.h"
#include "base/strings/percent_decode.h"
#include "store/registry_key_path.h"

namespace vopa::platform {
namespace {

constexpr std::string_view kHeader = "vopa-registry-hive\t1";

struct TypeName {
    RegistryValueType type;
    std::string_view name;
};
// Used in both directions, so what NameOf writes TypeNamed can read. A type without an entry would
// be written with an empty name, which the parser refuses.
constexpr TypeName kTypeNames[] = {
    {RegistryValueType::String, "sz"},
    {RegistryValueType::ExpandString, "expand_sz"},
    {RegistryValueType::Dword, "dword"},
    {RegistryValueType::Binary, "binary"},
};

std::string_view NameOf(RegistryValueType type) {
    for (const auto& entry : kTypeNames) {
        if (entry.type == type) return entry.name;
    }
    return {};
}

std::optional<RegistryValueType> TypeNamed(std::string_view name) {
    for (const auto& entry : kTypeNames) {
        if (entry.name == name) return entry.type;
    }
    return std::nullopt;
}

// A tab becomes "%09" and "%" itself becomes "%25", so decoding is unambiguous. Bytes from 0x80
// up, as in UTF-8 text, pass unchanged.
void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 would be negative and count as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            out += '%';
            AppendHex(out, byte, LetterCase::Lower);
        } else {
            out += c;
        }
    }
}

// Accepts the text only if all of it is a number that fits: "12x", "-1" for an unsigned type, an
// empty text and 4294967296 for 32 bits all give none. Leading zeros are accepted.
template <typename Number>
std::optional<Number> ParseDecimal(std::string_view text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return number;
}

std::string EncodeData(const RegistryValue& value) {
    std::string out;
    switch (value.type) {
        case RegistryValueType::String:
        case RegistryValueType::ExpandString:
            AppendEscaped(out, value.data);
            break;
        case RegistryValueType::Dword: {
            uint32_t number = 0;
            value.ReadDword(&number);
            out = std::to_string(number);
            break;
        }
        case RegistryValueType::Binary:
            out = HexEncode(value.data, LetterCase::Lower);
            break;
    }
    return out;
}

// None means the data does not fit the type, which makes the caller refuse the record and with it
// the whole file.
std::optional<RegistryValue> DecodeData(RegistryValueType type, std::string_view data) {
    switch (type) {
        case RegistryValueType::String:
        case RegistryValueType::ExpandString: {
            auto text = PercentDecodeStrict(data);
            if (!text) return std::nullopt;
            return RegistryValue{type, std::move(*text)};
        }
        case RegistryValueType::Dword: {
            const auto number = ParseDecimal<uint32_t>(data);
            if (!number) return std::nullopt;
            return RegistryValue::Dword(*number);
        }
        case RegistryValueType::Binary: {
            auto bytes = HexDecode(data);
            if (!bytes) return std::nullopt;
            return RegistryValue::Binary(*bytes);
        }
    }
    return std::nullopt;
}

// Gives at least one field, even for an empty line, so fields[0] can be read without a check.
// Empty fields are kept: "key" and a tab give "key" and "", which names the root key. The views
// point into the text being parsed.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

// Reads the lines after the header into `hive`; the first fault goes to `error`.
class HiveParser {
public:
    explicit HiveParser(RegistryHive* hive) : hive_(hive) {}

    bool ParseLines(std::string_view body, std::string* error) {
        std::size_t lineNumber = 1;
        while (!body.empty()) {
            ++lineNumber;
            const std::size_t newline = body.find('\n');
            // A file cut off within a line is noticed here, before the partial record is used.
            if (newline == std::string_view::npos) return Fail(error, lineNumber, "line without an end");
            const auto fields = SplitFields(body.substr(0, newline));
            body.remove_prefix(newline + 1);
            // Checked before the record is parsed, so even an empty line or a second end line is
            // refused.
            if (ended_) return Fail(error, lineNumber, "text after the end line");
            if (!ParseRecord(fields)) return Fail(error, lineNumber, "malformed record");
        }
        if (!ended_) return Fail(error, lineNumber, "no end line");
        return true;
    }

private:
    bool ParseRecord(const std::vector<std::string_view>& fields) {
        if (fields[0] == "key" && fields.size() == 2) return ParseKey(fields[1]);
        if (fields[0] == "value" && fields.size() == 4) return ParseValue(fields[1], fields[2], fields[3]);
        if (fields[0] == "end" && fields.size() == 2) {
            ended_ = true;
            // The count covers the key and value lines but not the end line. Text that is no
            // number gives none, which equals no count.
            return ParseDecimal<std::size_t>(fields[1]) == records_;
        }
        return false;
    }

    bool ParseKey(std::string_view escapedPath) {
        auto path = PercentDecodeStrict(escapedPath);
        if (!path || !IsValidKeyPath(*path)) return false;
        // The root key exists in every hive; any other key appears once.
        if (!path->empty() && hive_->HasKey(*path)) return false;
        if (path->empty() && seenRoot_) return false;
        seenRoot_ = seenRoot_ || path->empty();
        hive_->CreateKey(*path);
        currentKey_ = std::move(*path);
        ++records_;
        return true;
    }

    // Adds to the key of the last key line, so a value line before any key line is refused. A
    // second value of the same name is refused too, rather than replacing the first.
    bool ParseValue(std::string_view escapedName, std::string_view typeName, std::string_view data) {
        if (!currentKey_) return false;
        const auto name = PercentDecodeStrict(escapedName);
        const auto type = TypeNamed(typeName);
        if (!name || !type) return false;
        auto value = DecodeData(*type, data);
        if (!value || hive_->FindValue(*currentKey_, *name) != nullptr) return false;
        hive_->SetValue(*currentKey_, *name, std::move(*value));
        ++records_;
        return true;
    }

    static bool Fail(std::string* error, std::size_t lineNumber, std::string_view why) {
        *error = fmt::format("line {}: {}", lineNumber, why);
        return false;
    }

    RegistryHive* hive_;
    // None until the first key line. An empty string is something else: the root key.
    std::optional<std::string> currentKey_;
    std::size_t records_ = 0;
    // Needed because HasKey cannot tell whether the root's own line has been read: the root is
    // there from the start.
    bool seenRoot_ = false;
    bool ended_ = false;
};

}  // namespace

// Writes the path and names as they were given, not the folded forms that index the maps, so upper
// and lower case survive. A root key with one value and a key "A" without values make three
// records, and the text ends with "end", a tab and 3.
std::string SerializeRegistryHive(const RegistryHive& hive) {
    std::string out(kHeader);
    out += '\n';
    std::size_t records = 0;
    for (const auto& [folded, key] : hive.keys()) {
        out += "key\t";
        AppendEscaped(out, key.path);
        out += '\n';
        ++records;
        for (const auto& [foldedName, named] : key.values) {
            out += "value\t";
            AppendEscaped(out, named.name);
            out += '\t';
            out += NameOf(named.value.type);
            out += '\t';
            out += EncodeData(named.value);
            out += '\n';
            ++records;
        }
    }
    out += fmt::format("end\t{}\n", records);
    return out;
}

bool ParseRegistryHive(std::string_view text, RegistryHive* hive, std::string* error) {
    // The size is compared before the character after the header is read, which must be a newline:
    // a version "12" also starts with this header but is refused.
    if (!text.starts_with(kHeader) || text.size() == kHeader.size() || text[kHeader.size()] != '\n') {
        *error = "not a hive file";
        return false;
    }
    RegistryHive parsed;
    HiveParser parser(&parsed);
    if (!parser.ParseLines(text.substr(kHeader.size() + 1), error)) return false;
    *hive = std::move(parsed);
    return true;
}

}  // namespace vopa::platform
