/*
 * Converts the host's peer information into the server info and encoder list the client uses, maps
 * pixel formats between codes and wire values, and cleans text of broken UTF-8. Values outside the
 * known ranges become fixed fallbacks instead of errors, so a host with newer enum values can
 * still be read. The functions share only the constant format table and keep no state.
 */
#include "protocol/corran/host_peer_info.h"

#include <array>
#include <utility>

#include "media/video_codec.h"

namespace vopa::corran {

namespace {

// BitmapBuffer pixel-format codes by wire value 1 to 6.
constexpr std::array<int32_t, 6> kCodesByWire = {14, 18, 19, 16, 17, 20};

// 0 means that the host did not send the field. A field that is present never gives 0: values
// other than 1 and 2 fall to 1.
uint32_t OsKind(const rtcproto::PeerInfoMesg& info) {
    if (!info.has_os_kind()) return 0;
    switch (info.os_kind()) {
        case 1: return 2;  // macOS
        case 2: return 3;
        default: return 1;  // Windows
    }
}

uint32_t CapabilityBits(const rtcproto::PeerInfoMesg& info) {
    // These bits are set for every host: 0x800 and 0x10 make 0x810, to which the flags below are
    // added.
    uint32_t bits = 0x800 | kCapabilitiesBeforePeerInfo;
    // Two entries are not plain booleans: 0x400 needs a display count other than 0, while 0x2000
    // needs only the encoder message to be present, even with an empty list.
    const std::pair<bool, uint32_t> flags[] = {
        {info.supports_interactive_auth(), 0x40}, {info.supports_anonymous_auth(), 0x1000},
        {info.supports_resolution_change(), 0x20}, {info.flag_8(), 0x80},
        {info.flag_9(), 0x100},                    {info.supports_audio(), 0x200},
        {info.max_virtual_displays() != 0, 0x400}, {info.supports_lock_screen(), 0x4},
        {info.has_video_encoders(), 0x2000},      {info.supports_audio_capture_selection(), 0x4000},
    };
    for (const auto& [set, bit] : flags)
        if (set) bits |= bit;
    return bits;
}

}  // namespace

_RDRemoteServerInfo InitialServerInfo() { return {0, kProtocolKind, 0, 0, kCapabilitiesBeforePeerInfo}; }

_RDRemoteServerInfo ServerInfoFromPeerInfo(const rtcproto::PeerInfoMesg& info) {
    return {OsKind(info), kProtocolKind, 0, info.max_virtual_displays(), CapabilityBits(info)};
}

std::vector<HostVideoEncoder> HostEncodersFromPeerInfo(const rtcproto::PeerInfoMesg& info) {
    std::vector<HostVideoEncoder> encoders;
    // Without the encoder message, protobuf returns an empty default here and the result is an
    // empty list.
    for (const auto& source : info.video_encoders().encoders()) {
        HostVideoEncoder encoder;
        encoder.kind = source.codec() >= 1 && source.codec() <= 5 ? source.codec() : 0;
        encoder.name = source.encoder_id();
        encoder.displayName = CodecDisplayName(encoder.name);
        encoder.value = source.kind() == 1 || source.kind() == 2 ? source.kind() : 0;
        // An unknown format is kept as 0 rather than skipped, so the list stays as long as the
        // host's.
        for (const int format : source.pixel_formats()) encoder.pixelFormats.push_back(PixelFormatFromWire(format));
        encoders.push_back(std::move(encoder));
    }
    return encoders;
}

std::optional<int32_t> WirePixelFormat(int32_t code) {
    // The wire value is the index plus one: code 16 stands at index 3 and gives 4.
    for (size_t i = 0; i < kCodesByWire.size(); ++i)
        if (kCodesByWire[i] == code) return static_cast<int32_t>(i + 1);
    return std::nullopt;
}

int32_t PixelFormatFromWire(int32_t wire) {
    // The range check must come before the subtraction, as 0 would index before the array.
    return wire >= 1 && wire <= static_cast<int32_t>(kCodesByWire.size()) ? kCodesByWire[wire - 1] : 0;
}

std::string CleanDeviceName(std::string_view name) {
    std::string clean;
    clean.reserve(name.size());
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(name[i]); };
    // A continuation byte has the form 10xxxxxx. Past the end the answer is false, which also
    // stops the loops that rely on it.
    const auto continuation = [&](size_t i) { return i < name.size() && (byte(i) & 0xC0) == 0x80; };
    size_t i = 0;
    while (i < name.size()) {
        const uint8_t lead = byte(i);
        size_t length = 0;
        uint32_t value = 0;
        // The lowest code point that needs this many bytes; anything below it is an overlong form.
        uint32_t smallest = 0;
        if (lead < 0x80) {
            clean += static_cast<char>(lead);
            ++i;
            continue;
        } else if (lead >= 0xC0 && lead < 0xE0) {
            length = 2, value = lead & 0x1F, smallest = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3, value = lead & 0x0F, smallest = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF8) {
            length = 4, value = lead & 0x07, smallest = 0x10000;
        } else {
            // Cannot start a sequence.
            clean += ' ';
            ++i;
            continue;
        }
        if (i + length > name.size()) {
            bool whole = true;
            // If only continuation bytes follow, the rest is one unfinished sequence and becomes a
            // single space. Otherwise the general path below handles it, so that later readable
            // bytes are not lost.
            for (size_t k = i + 1; k < name.size(); ++k) whole = whole && continuation(k);
            if (whole) {
                // Cut off by the end of the name.
                clean += ' ';
                break;
            }
        }
        size_t k = 1;
        // Stops at the first byte that does not continue the sequence, leaving k short of length.
        // In C3 28 it stops at once, and 28 is later kept as a character of its own.
        for (; k < length && continuation(i + k); ++k) value = value << 6 | (byte(i + k) & 0x3F);
        const bool valid =
            k == length && value >= smallest && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
        if (valid) {
            clean.append(name.substr(i, length));
            i += length;
            continue;
        }
        // One space stands for the lead and all continuation bytes after it: C0 80 becomes one
        // space, not two.
        clean += ' ';
        ++i;
        while (continuation(i)) ++i;
    }
    return clean;
}

}  // namespace vopa::corran
