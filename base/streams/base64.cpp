#include "base/streams/base64.h"

#include <array>
#include <memory>

#include "base/logging/log.h"
#include "base/logging/unknown_log_component.h"
#include "base/streams/growable_memory_stream.h"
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
    std::size_t length = 0;
    while (sourceLength > 2) {
        if (length + 4 > targetSize) return -1;
        const uint32_t group = (uint32_t{source[0]} << 16) | (uint32_t{source[1]} << 8) | source[2];
        target[length++] = kAlphabet[group >> 18];
        target[length++] = kAlphabet[(group >> 12) & 0x3f];
        target[length++] = kAlphabet[(group >> 6) & 0x3f];
        target[length++] = kAlphabet[group & 0x3f];
        source += 3;
        sourceLength -= 3;
    }
    if (sourceLength != 0) {
        if (length + 4 > targetSize) return -1;
        const uint32_t group = (uint32_t{source[0]} << 16) | (sourceLength == 2 ? uint32_t{source[1]} << 8 : 0);
        target[length++] = kAlphabet[group >> 18];
        target[length++] = kAlphabet[(group >> 12) & 0x3f];
        target[length++] = sourceLength == 2 ? kAlphabet[(group >> 6) & 0x3f] : kPad;
        target[length++] = kPad;
    }
    if (length >= targetSize) return -1;
    target[length] = '\0';
    return static_cast<int64_t>(length);
}

int64_t b64_pton(const char* text, uint8_t* target, std::size_t targetSize) {
    int state = 0;
    std::size_t i = 0;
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

void Base64Decode(const std::string& text, ByteOutputStream& out) {
    // A NUL inside the text would end it early and decode only a prefix.
    const bool hasInnerNul = text.find('\0') != std::string::npos;
    const int64_t count = hasInnerNul ? -1 : b64_pton(text.c_str(), nullptr, 0);
    if (count < 0) {
        VOPA_LOG_INFO(GetUnknownLogComponent(), "b64_pton failed");
        return;
    }
    const std::size_t bufferSize = static_cast<std::size_t>(count) + 4;
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(bufferSize);
    const int64_t decoded = b64_pton(text.c_str(), buffer.get(), bufferSize);
    if (decoded < 0) {
        VOPA_LOG_INFO(GetUnknownLogComponent(), "b64_pton failed");
        return;
    }
    out.Write(buffer.get(), static_cast<uint64_t>(decoded));
}

std::string Base64DecodeToString(const std::string& text) {
    GrowableMemoryStream stream(kBase64DecodeLimit);
    Base64Decode(text, stream);
    if (stream.Available() == 0) return {};
    return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Available());
}

}  // namespace vopa
