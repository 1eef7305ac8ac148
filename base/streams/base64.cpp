#include "base/streams/base64.h"

#include <algorithm>
#include <array>
#include <bit>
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

namespace {

// The 24 bits each alphabet character adds to its group at each of the four
// places, or kNotInGroup for any other byte, so that one test of the four
// ORed together finds a group that is not four alphabet characters.
constexpr uint32_t kNotInGroup = 0x01000000;

constexpr std::array<uint32_t, 256> MakeGroupBits(int place) {
    std::array<uint32_t, 256> bits{};
    for (std::size_t c = 0; c < bits.size(); ++c) {
        const int8_t value = kClasses[c];
        bits[c] = value < 0 ? kNotInGroup : uint32_t(value) << (6 * (3 - place));
    }
    return bits;
}

constexpr std::array<std::array<uint32_t, 256>, 4> kGroupBits = {MakeGroupBits(0), MakeGroupBits(1), MakeGroupBits(2),
                                                                 MakeGroupBits(3)};

uint32_t GroupOf(const char* in) {
    return kGroupBits[0][static_cast<uint8_t>(in[0])] | kGroupBits[1][static_cast<uint8_t>(in[1])] |
           kGroupBits[2][static_cast<uint8_t>(in[2])] | kGroupBits[3][static_cast<uint8_t>(in[3])];
}

void StoreGroup(uint32_t group, uint8_t* out) {
    out[0] = static_cast<uint8_t>(group >> 16);
    out[1] = static_cast<uint8_t>(group >> 8);
    out[2] = static_cast<uint8_t>(group);
}

// Stores the group's three bytes and one more, which the next group's
// bytes overwrite: one store instead of three.
void StoreGroupAndOneMore(uint32_t group, uint8_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint32_t bytes = __builtin_bswap32(group << 8);
        std::memcpy(out, &bytes, sizeof bytes);
    } else {
        StoreGroup(group, out);
    }
}

// Decodes whole groups of four alphabet characters from `text` for as long as
// they come, lie before `end` and fit; stops before anything else (white
// space, padding, the end, an invalid character), which the caller handles.
// Returns the bytes written, or with a null target the bytes that would be.
std::size_t DecodeWholeGroups(const char*& text, const char* end, uint8_t* target, std::size_t room) {
    // Locals, so that the stores into the target cannot alias them.
    const char* in = text;
    std::size_t groups = static_cast<std::size_t>(end - in) / 4;
    std::size_t i = 0;
    if (!target) {
        for (; groups != 0 && GroupOf(in) < kNotInGroup; --groups) in += 4;
        i = static_cast<std::size_t>(in - text) / 4 * 3;
        text = in;
        return i;
    }
    groups = std::min(groups, room / 3);
    // All but the last group that fits may write the byte beyond it.
    for (; groups > 1; --groups, i += 3, in += 4) {
        const uint32_t group = GroupOf(in);
        if (group >= kNotInGroup) break;
        StoreGroupAndOneMore(group, target + i);
    }
    if (groups == 1) {
        const uint32_t group = GroupOf(in);
        if (group < kNotInGroup) {
            StoreGroup(group, target + i);
            i += 3;
            in += 4;
        }
    }
    text = in;
    return i;
}

// Decodes the text from `text` to `end`, which holds a NUL; a NUL before
// `end` is refused.
int64_t DecodeText(const char* text, const char* const end, uint8_t* target, std::size_t targetSize) {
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

    if (text == end) return state == 0 ? static_cast<int64_t>(i) : -1;
    if (*text == '\0') return -1;

    // Padding: "==" after two characters of a group, "=" after three.
    if (state == 0 || state == 1) return -1;
    ++text;
    if (state == 2) {
        text = SkipSpace(text);
        if (*text != kPad) return -1;
        ++text;
    }
    if (SkipSpace(text) != end) return -1;
    // The bits the padding stands for must be zero.
    if (target && target[i] != 0) return -1;
    return static_cast<int64_t>(i);
}

}  // namespace

int64_t b64_pton(const char* text, uint8_t* target, std::size_t targetSize) {
    return DecodeText(text, text + std::strlen(text), target, targetSize);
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
    // Room for every group, and the one byte beyond the result decoding needs.
    bytes.resize(text.size() / 4 * 3 + 4);
    const int64_t decoded = DecodeText(text.c_str(), text.c_str() + text.size(),
                                       reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    if (decoded >= 0) {
        bytes.resize(static_cast<std::size_t>(decoded));
        return true;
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
