#include "base/streams/base64.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/logging/log.h"
#include "base/logging/unknown_log_component.h"
#include "base/streams/static_memory_stream.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

// What each byte of a text means to the decoder: an alphabet value 0..63 or
// one of the classes below.
enum : int8_t { kInvalid = -1, kSpace = -2, kEnd = -3 };

constexpr std::array<int8_t, 256> MakeClasses() {
    std::array<int8_t, 256> classes{};
    classes.fill(kInvalid);
    for (int8_t value = 0; value < 64; ++value) classes[static_cast<uint8_t>(kAlphabet[value])] = value;
    for (int c = 9; c <= 13; ++c) classes[c] = kSpace;
    classes[' '] = kSpace;
    classes['\0'] = kEnd;
    classes[static_cast<uint8_t>(kPad)] = kEnd;
    return classes;
}

constexpr std::array<int8_t, 256> kClasses = MakeClasses();

int8_t ClassOf(char c) { return kClasses[static_cast<uint8_t>(c)]; }

const char* SkipSpace(const char* text) {
    while (ClassOf(*text) == kSpace) ++text;
    return text;
}

}  // namespace

int64_t b64_ntop(const uint8_t* source, std::size_t sourceLength, char* target, std::size_t targetSize) {
    // Checked once up front: the loops below then need no checks.
    const std::size_t length = (sourceLength / 3 + (sourceLength % 3 != 0 ? 1 : 0)) * 4;
    if (length >= targetSize) return -1;
    char* out = target;
    for (; sourceLength > 2; source += 3, sourceLength -= 3) {
        const uint32_t group = (uint32_t{source[0]} << 16) | (uint32_t{source[1]} << 8) | source[2];
        out[0] = kAlphabet[group >> 18];
        out[1] = kAlphabet[(group >> 12) & 0x3f];
        out[2] = kAlphabet[(group >> 6) & 0x3f];
        out[3] = kAlphabet[group & 0x3f];
        out += 4;
    }
    if (sourceLength != 0) {
        const uint32_t group = (uint32_t{source[0]} << 16) | (sourceLength == 2 ? uint32_t{source[1]} << 8 : 0);
        out[0] = kAlphabet[group >> 18];
        out[1] = kAlphabet[(group >> 12) & 0x3f];
        out[2] = sourceLength == 2 ? kAlphabet[(group >> 6) & 0x3f] : kPad;
        out[3] = kPad;
        out += 4;
    }
    *out = '\0';
    return static_cast<int64_t>(length);
}

// Decodes whole groups of four alphabet characters from `text` for as long as
// they come, lie before `end` and fit; stops before anything else (white
// space, padding, the end, an invalid character), which the caller handles.
// Returns the bytes written, or with a null target the bytes that would be.
std::size_t DecodeWholeGroups(const char*& text, const char* end, uint8_t* target, std::size_t room) {
    // Locals, so that the stores into the target cannot alias them.
    const char* in = text;
    std::size_t groups = static_cast<std::size_t>(end - in) / 4;
    if (target) groups = std::min(groups, room / 3);
    std::size_t i = 0;
    for (; groups != 0; --groups, i += 3, in += 4) {
        const int8_t a = ClassOf(in[0]);
        const int8_t b = ClassOf(in[1]);
        const int8_t c = ClassOf(in[2]);
        const int8_t d = ClassOf(in[3]);
        // Every class that is not an alphabet value is negative.
        if ((a | b | c | d) < 0) break;
        if (target) {
            const uint32_t group = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
            target[i] = static_cast<uint8_t>(group >> 16);
            target[i + 1] = static_cast<uint8_t>(group >> 8);
            target[i + 2] = static_cast<uint8_t>(group);
        }
    }
    text = in;
    return i;
}

int64_t b64_pton(const char* text, uint8_t* target, std::size_t targetSize) {
    const char* const end = text + std::strlen(text);
    int state = 0;
    std::size_t i = DecodeWholeGroups(text, end, target, targetSize);
    int8_t value = kInvalid;
    for (; (value = ClassOf(*text)) != kEnd; ++text) {
        if (value == kSpace) continue;
        if (value == kInvalid) return -1;
        switch (state) {
            case 0:
                if (target) {
                    if (i >= targetSize) return -1;
                    target[i] = static_cast<uint8_t>(value << 2);
                }
                state = 1;
                break;
            case 1:
                if (target) {
                    if (i + 1 >= targetSize) return -1;
                    target[i] |= static_cast<uint8_t>(value >> 4);
                    target[i + 1] = static_cast<uint8_t>((value & 0x0f) << 4);
                }
                ++i;
                state = 2;
                break;
            case 2:
                if (target) {
                    if (i + 1 >= targetSize) return -1;
                    target[i] |= static_cast<uint8_t>(value >> 2);
                    target[i + 1] = static_cast<uint8_t>((value & 0x03) << 6);
                }
                ++i;
                state = 3;
                break;
            default:
                if (target) {
                    if (i >= targetSize) return -1;
                    target[i] |= static_cast<uint8_t>(value);
                }
                ++i;
                state = 0;
                // Back in step: whole groups may follow again.
                ++text;
                i += DecodeWholeGroups(text, end, target ? target + i : nullptr, targetSize - i);
                --text;
                break;
        }
    }

    if (*text == '\0') return state == 0 ? static_cast<int64_t>(i) : -1;

    // Padding: "==" after two characters of a group, "=" after three.
    if (state == 0 || state == 1) return -1;
    ++text;
    if (state == 2) {
        text = SkipSpace(text);
        if (*text != kPad) return -1;
        ++text;
    }
    if (*SkipSpace(text) != '\0') return -1;
    // The bits the padding stands for must be zero.
    if (target && target[i] != 0) return -1;
    return static_cast<int64_t>(i);
}

namespace vopa {

std::string Base64Encode(const std::string& bytes) {
    StaticMemoryStream stream{std::string_view(bytes)};
    std::string text;
    stream.ReadAllAsBase64(text);
    return text;
}

namespace {

// Decodes `text` into `bytes`; false, with a log line, when it does not decode.
bool DecodeInto(const std::string& text, std::string& bytes) {
    // A NUL inside the text would end it early and decode only a prefix.
    if (text.find('\0') == std::string::npos) {
        // Room for every group, and the one byte beyond the result decoding needs.
        bytes.resize(text.size() / 4 * 3 + 4);
        const int64_t decoded = b64_pton(text.c_str(), reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        if (decoded >= 0) {
            bytes.resize(static_cast<std::size_t>(decoded));
            return true;
        }
    }
    VOPA_LOG_INFO(GetUnknownLogComponent(), "b64_pton failed");
    bytes.clear();
    return false;
}

}  // namespace

void Base64Decode(const std::string& text, ByteOutputStream& out) {
    std::string bytes;
    if (DecodeInto(text, bytes)) out.Write(bytes.data(), bytes.size());
}

std::string Base64DecodeToString(const std::string& text) {
    std::string bytes;
    if (!DecodeInto(text, bytes) || bytes.size() > kBase64DecodeLimit) return {};
    return bytes;
}

}  // namespace vopa
