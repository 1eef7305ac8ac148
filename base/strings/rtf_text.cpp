/*
 * Extracts plain UTF-8 text from RTF, and passes other input through with malformed UTF-8 removed.
 * The reader walks the input once, keeping a stack of group states that each new group inherits
 * and a closing brace restores. Visible text goes straight to the output, while bytes written as
 * \'hh collect in a buffer until something else needs to be written or the group or code page
 * changes. That buffer must be flushed before other output, or the text would come out in the
 * wrong order.
 */
#include "base/strings/rtf_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/strings/utf.h"

namespace vopa {
namespace {

constexpr int kDefaultCodePage = 1252;
// Letters past this length are still consumed but left out of the word that is compared.
constexpr size_t kMaxWordLength = 32;
// Ten digits fit easily in an int64_t, so building a parameter can't overflow; further digits are
// skipped.
constexpr size_t kMaxParameterDigits = 10;

// Groups whose text is not part of the document.
constexpr std::string_view kHiddenDestinations[] = {
    "colorschememapping", "colortbl", "datastore", "filetbl", "fldinst", "fonttbl", "generator",
    "info", "latentstyles", "listoverridetable", "listtable", "objdata", "pict", "revtbl",
    "rsidtbl", "stylesheet", "themedata", "xmlnstbl",
};

// A control word that stands for a single character, with its code point.
struct Character {
    std::string_view word;
    char32_t value;
};
constexpr Character kCharacterWords[] = {
    {"bullet", 0x2022}, {"emdash", 0x2014}, {"emspace", 0x2003}, {"endash", 0x2013}, {"enspace", 0x2002},
    {"ldblquote", 0x201C}, {"lquote", 0x2018}, {"qmspace", 0x2005}, {"rdblquote", 0x201D}, {"rquote", 0x2019},
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<uint8_t> HexDigit(char c) {
    if (IsDigit(c)) return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

// The length of the well-formed UTF-8 character at `pos`, or 0.
size_t Utf8CharacterLength(std::string_view text, size_t pos) {
    // Reads relative to `pos`, which must lie inside the text.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[pos + i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    char32_t value = 0;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so two-byte leads begin at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop, which would otherwise read past the end of a character cut short.
    if (pos + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and values past 0x10FFFF have well-formed bytes but are no valid
    // characters, so they are ruled out by value.
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return overlong || surrogate || value > 0x10FFFF ? 0 : length;
}

std::string ValidUtf8(std::string_view text) {
    std::string valid;
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = Utf8CharacterLength(text, pos);
        if (length) valid.append(text.substr(pos, length));
        // Steps over a bad byte singly, so that a valid character right behind it is still found.
        pos += std::max<size_t>(length, 1);
    }
    return valid;
}

std::string IconvName(int codePage) {
    if (codePage == 10000) return "MACINTOSH";
    if (codePage == 65001) return "UTF-8";
    return "CP" + std::to_string(codePage);
}

// Bytes of one Windows code page to UTF-8 through iconv; an unknown code
// page reads as 1252, and a byte that is no character there is dropped.
class CodePageDecoder {
public:
    ~CodePageDecoder() { Close(); }

    void SetCodePage(int codePage) {
        if (codePage == codePage_) return;
        // Only drops the old converter; the next Decode opens the new one, so a code page that is
        // named but not used costs no iconv_open.
        Close();
        codePage_ = codePage;
    }

    std::string Decode(const std::string& bytes) {
        if (!Open()) return {};
        // Four bytes is the longest UTF-8 character; the unused tail is cut off below.
        std::string out(bytes.size() * 4, '\0');
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        char* next = out.data();
        size_t outLeft = out.size();
        // Returns the converter to its initial state, since it is kept from one call to the next.
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            if (iconv(converter_, &in, &inLeft, &next, &outLeft) != static_cast<size_t>(-1)) break;
            if (errno != EILSEQ) break;  // a sequence cut short, or no room: the rest is dropped
            // iconv leaves `in` at the byte it could not convert, so skipping that one lets the
            // rest go on.
            ++in;
            --inLeft;
        }
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    bool Open() {
        if (converter_ != invalid()) return true;
        converter_ = iconv_open("UTF-8", IconvName(codePage_).c_str());
        // codePage_ keeps the requested number, so asking for the same unknown page again does not
        // reopen anything.
        if (converter_ == invalid()) converter_ = iconv_open("UTF-8", IconvName(kDefaultCodePage).c_str());
        return converter_ != invalid();
    }
    void Close() {
        if (converter_ != invalid()) iconv_close(converter_);
        converter_ = invalid();
    }
    // iconv_open reports failure with this value, not null; here it also means that no converter
    // is open.
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

    int codePage_ = kDefaultCodePage;
    iconv_t converter_ = invalid();
};

class RtfTextReader {
public:
    explicit RtfTextReader(std::string_view rtf) : in_(rtf) {}

    std::string Read() {
        while (pos_ < in_.size()) {
            // pos_ is already past `c` when a handler runs, so the handlers look back or start
            // from the next character.
            const char c = in_[pos_++];
            if (c == '{') {
                // Too deep a nesting ends the reading, and the text gathered so far is still
                // returned.
                if (!OpenGroup()) break;
            } else if (c == '}') {
                if (!CloseGroup()) break;
            } else if (c == '\\') {
                ReadControl();
            } else if (c != '\r' && c != '\n') {
                ReadCharacter(c);
            }
        }
        // Input that ends without its closing brace may leave bytes waiting.
        FlushBytes();
        return std::move(out_);
    }

private:
    // The state that a group inherits and that returns to its old value when the group ends.
    struct Group {
        int64_t fallbackLength = 1;  // \uc
        bool hidden = false;
    };

    bool OpenGroup() {
        FlushBytes();
        // Fallback characters do not reach across a brace, so the count starts afresh here and in
        // CloseGroup.
        fallbackLeft_ = 0;
        if (groups_.size() >= kMaxRtfGroupDepth) return false;
        // Copying the parent keeps everything nested inside a hidden group hidden too.
        groups_.push_back(groups_.empty() ? Group{} : groups_.back());
        return true;
    }
    // False once the document's own group has closed.
    bool CloseGroup() {
        FlushBytes();
        fallbackLeft_ = 0;
        if (!groups_.empty()) groups_.pop_back();
        return !groups_.empty();
    }
    // Needs an open group; callers test Hidden() first, which is true while there is none.
    Group& group() { return groups_.back(); }
    bool Hidden() { return groups_.empty() || group().hidden; }
    // Whether the next character is a fallback of the last \u, dropped.
    bool TakeFallback() {
        if (fallbackLeft_ == 0) return false;
        --fallbackLeft_;
        return true;
    }

    void ReadCharacter(char c) {
        // Raw UTF-8 is taken whole from its lead byte, so a character of several bytes uses up one
        // fallback, not several.
        const size_t start = pos_ - 1;
        const size_t length = static_cast<uint8_t>(c) < 0x80 ? 1 : Utf8CharacterLength(in_, start);
        pos_ = start + std::max<size_t>(length, 1);
        // TakeFallback() comes first because it counts down, even for a malformed byte that would
        // be dropped anyway.
        if (TakeFallback() || Hidden() || length == 0) return;
        if (c == '\t') {
            Emit("\t");
        } else if (static_cast<uint8_t>(c) >= 0x20) {
            Emit(in_.substr(start, length));
        }
    }

    void ReadControl() {
        if (pos_ >= in_.size()) return;
        if (IsLetter(in_[pos_])) {
            ReadControlWord();
        } else {
            ReadControlSymbol(in_[pos_++]);
        }
    }

    void ReadControlWord() {
        const size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(in_[pos_])) ++pos_;
        const std::string_view word = in_.substr(start, std::min(pos_ - start, kMaxWordLength));
        std::optional<int64_t> parameter;
        const bool negative = pos_ < in_.size() && in_[pos_] == '-';
        if (negative) ++pos_;
        for (size_t digits = 0; pos_ < in_.size() && IsDigit(in_[pos_]); ++pos_, ++digits)
            if (digits < kMaxParameterDigits) parameter = parameter.value_or(0) * 10 + (in_[pos_] - '0');
        if (parameter && negative) parameter = -*parameter;
        // One space ends the control word and is not text; a second one would be.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        if (word == "bin") {
            // Binary data may hold any byte, braces too.
            const uint64_t length = parameter && *parameter > 0 ? static_cast<uint64_t>(*parameter) : 0;
            // The length comes from the document, so it is capped at what is left of the input.
            pos_ += std::min<uint64_t>(length, in_.size() - pos_);
            TakeFallback();
            return;
        }
        if (TakeFallback() || Hidden()) return;
        OnControlWord(word, parameter);
    }

    void OnControlWord(std::string_view word, std::optional<int64_t> parameter) {
        if (std::find(std::begin(kHiddenDestinations), std::end(kHiddenDestinations), word) !=
            std::end(kHiddenDestinations)) {
            // Lasts until the group closes, when the parent's state is back on top of the stack.
            group().hidden = true;
        } else if (word == "u") {
            if (parameter && *parameter >= -32768 && *parameter <= 65535)
                EmitUtf16(static_cast<char16_t>(*parameter < 0 ? *parameter + 65536 : *parameter));
            fallbackLeft_ = group().fallbackLength;
        } else if (word == "uc") {
            group().fallbackLength = std::clamp<int64_t>(parameter.value_or(1), 0, 255);
        } else if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
            Emit("\n");
        } else if (word == "tab" || word == "cell") {
            Emit("\t");
        } else if (word == "ansicpg") {
            // Clamped before the cast, as ten digits may not fit in an int.
            if (parameter) SetCodePage(static_cast<int>(std::clamp<int64_t>(*parameter, 0, 65535)));
        } else if (word == "ansi") {
            SetCodePage(1252);
        } else if (word == "mac") {
            SetCodePage(10000);
        } else if (word == "pc") {
            SetCodePage(437);
        } else if (word == "pca") {
            SetCodePage(850);
        } else {
            for (const Character& character : kCharacterWords)
                if (word == character.word) EmitCodePoint(character.value);
        }
    }

    void ReadControlSymbol(char symbol) {
        if (symbol == '\'') {
            // Comes before the fallback test below because the two digits must be consumed first;
            // ReadHexByte then does that test itself.
            ReadHexByte();
            return;
        }
        if (TakeFallback() || Hidden()) return;
        switch (symbol) {
            case '\\':
            case '{':
            case '}':
                Emit(std::string_view(&symbol, 1));
                break;
            case '~':
                EmitCodePoint(0x00A0);
                break;
            case '_':
                // A non-breaking hyphen, as plain text a hyphen.
                Emit("-");
                break;
            case '*':
                // Marks a destination that a reader may ignore if it does not know it; here the
                // whole group is hidden.
                group().hidden = true;
                break;
            case '\r':
            case '\n':
                Emit("\n");
                break;
            default:
                // \- (optional hyphen), \| and \: show nothing.
                break;
        }
    }

    void ReadHexByte() {
        std::optional<uint8_t> high;
        std::optional<uint8_t> low;
        if (pos_ < in_.size() && (high = HexDigit(in_[pos_]))) ++pos_;
        // Moves only past real digits, so a character that is no digit is read again as ordinary
        // input.
        if (high && pos_ < in_.size() && (low = HexDigit(in_[pos_]))) ++pos_;
        if (TakeFallback() || Hidden() || !low) return;
        codePageBytes_.push_back(static_cast<char>((*high << 4) | *low));
    }

    void SetCodePage(int codePage) {
        // The waiting bytes were written under the old code page and must be decoded with it.
        FlushBytes();
        decoder_.SetCodePage(codePage);
    }

    void EmitUtf16(char16_t unit) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Nothing is written yet, but earlier bytes must go out before the pair does.
            FlushBytes();
            highSurrogate_ = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low half
            // without a high one is dropped.
            if (highSurrogate_)
                EmitCodePoint(0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (unit - 0xDC00));
            highSurrogate_ = 0;
            return;
        }
        EmitCodePoint(unit);
    }
    void EmitCodePoint(char32_t value) {
        if (value < 0x20 && value != '\t' && value != '\n') return;
        Emit(Utf32ToUtf8(std::u32string_view(&value, 1)));
    }
    void Emit(std::string_view text) {
        FlushBytes();
        highSurrogate_ = 0;
        out_.append(text);
    }
    // Bytes of the code page go together, so that a character of two bytes
    // (\'hh\'hh in the double-byte code pages) is read whole.
    void FlushBytes() {
        if (codePageBytes_.empty()) return;
        const std::string bytes = std::move(codePageBytes_);
        codePageBytes_.clear();
        // Each byte came as four characters of input.
        std::string text = decoder_.Decode(bytes);
        std::erase_if(text, [](char c) { return static_cast<uint8_t>(c) < 0x20 && c != '\t' && c != '\n'; });
        size_t budget = std::min(text.size(), bytes.size() * 4);
        while (budget < text.size() && budget > 0 && (static_cast<uint8_t>(text[budget]) & 0xC0) == 0x80) --budget;
        out_.append(text, 0, budget);
    }

    // Only a view, so the caller's text must outlive the reader.
    const std::string_view in_;
    size_t pos_ = 0;
    std::vector<Group> groups_;
    int64_t fallbackLeft_ = 0;
    char16_t highSurrogate_ = 0;
    std::string codePageBytes_;
    CodePageDecoder decoder_;
    std::string out_;
};

bool IsRtf(std::string_view text) { return text.substr(0, 5) == "{\\rtf" || text.substr(0, 6) == "{\\urtf"; }

}  // namespace

std::string RtfToText(std::string_view rtf) {
    if (!IsRtf(rtf)) return ValidUtf8(rtf);
    return RtfTextReader(rtf).Read();
}

}  // namespace vopa
