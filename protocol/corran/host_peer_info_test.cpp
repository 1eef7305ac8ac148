/*
 * Checks the reading of peer information, the pixel-format mapping in both directions and the
 * cleaning of device names. Most tests run a table of cases through one function, each with a
 * fresh message, so that a field set by one case cannot affect the next.
 */
#include "protocol/corran/host_peer_info.h"

#include <gtest/gtest.h>

namespace vopa::corran {
namespace {

TEST(HostPeerInfoTest, OsKindOfTheHost) {
    struct Case {
        std::optional<int> field;
        uint32_t osKind;
    };
    // Covers the missing field, the three values told apart from it, and 3, an unknown value that
    // must fall back to 1.
    for (const Case& c : {Case{std::nullopt, 0}, Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{3, 1}}) {
        rtcproto::PeerInfoMesg info;
        if (c.field) info.set_os_kind(static_cast<rtcproto::PeerInfoMesg::OsKind>(*c.field));
        const _RDRemoteServerInfo server = ServerInfoFromPeerInfo(info);
        // A failure prints -1 for the case without the field, which keeps it apart from the value
        // 0.
        EXPECT_EQ(server.osKind, c.osKind) << (c.field ? *c.field : -1);
        EXPECT_EQ(server.protocolKind, 3u);
        EXPECT_EQ(server.appleFlag, 0u);
    }
    // Before any peer information arrives, the OS kind is 0 and only capability 0x10 is set.
    EXPECT_EQ(InitialServerInfo(), (_RDRemoteServerInfo{0, 3, 0, 0, 0x10}));
}

TEST(HostPeerInfoTest, EachCapabilityBit) {
    using Set = void (*)(rtcproto::PeerInfoMesg&);
    // The first case sets nothing and so checks the bits that are there for every host. The
    // encoder case only creates the message, since its presence alone sets 0x2000.
    const std::vector<std::pair<Set, uint32_t>> cases = {
        {[](rtcproto::PeerInfoMesg&) {}, 0},
        {[](rtcproto::PeerInfoMesg& i) { i.set_supports_interactive_auth(true); }, 0x40},
        {[](rtcproto::PeerInfoMesg& i) { i.set_supports_anonymous_auth(true); }, 0x1000},
        {[](rtcproto::PeerInfoMesg& i) { i.set_supports_resolution_change(true); }, 0x20},
        {[](rtcproto::PeerInfoMesg& i) { i.set_flag_8(true); }, 0x80},
        {[](rtcproto::PeerInfoMesg& i) { i.set_flag_9(true); }, 0x100},
        {[](rtcproto::PeerInfoMesg& i) { i.set_supports_audio(true); }, 0x200},
        {[](rtcproto::PeerInfoMesg& i) { i.set_max_virtual_displays(2); }, 0x400},
        {[](rtcproto::PeerInfoMesg& i) { i.set_supports_lock_screen(true); }, 0x4},
        {[](rtcproto::PeerInfoMesg& i) { i.mutable_video_encoders(); }, 0x2000},
        {[](rtcproto::PeerInfoMesg& i) { i.set_supports_audio_capture_selection(true); }, 0x4000},
    };
    for (const auto& [set, bit] : cases) {
        rtcproto::PeerInfoMesg info;
        set(info);
        // Comparing the whole word, not just the one bit, also catches a flag that sets a second
        // bit by mistake.
        EXPECT_EQ(ServerInfoFromPeerInfo(info).capabilityBits, 0x810u | bit) << std::hex << bit;
    }
    rtcproto::PeerInfoMesg info;
    info.set_max_virtual_displays(3);
    // The display count is passed on as a number besides setting bit 0x400.
    EXPECT_EQ(ServerInfoFromPeerInfo(info).hostOptionValue, 3u);
}

TEST(HostPeerInfoTest, EncodersWithTheirFormatsAsCodes) {
    rtcproto::PeerInfoMesg info;
    // Asked before any encoder is added: the missing message must give an empty list.
    EXPECT_TRUE(HostEncodersFromPeerInfo(info).empty());
    auto* encoder = info.mutable_video_encoders()->add_encoders();
    encoder->set_encoder_id("vopa.aom.av1");
    encoder->set_codec(rtcproto::VideoEncoderInfo::CODEC_AV1);
    encoder->set_kind(rtcproto::VideoEncoderInfo::KIND_2);
    // The last value, 0, is outside 1 to 6. It must stay in the list as code 0, giving four codes
    // for four formats.
    for (const int wire : {1, 4, 6, 0}) encoder->add_pixel_formats(static_cast<rtcproto::PixelFormat>(wire));
    const std::vector<HostVideoEncoder> encoders = HostEncodersFromPeerInfo(info);
    ASSERT_EQ(encoders.size(), 1u);
    EXPECT_EQ(encoders[0].name, "vopa.aom.av1");
    EXPECT_EQ(encoders[0].kind, 5);
    EXPECT_EQ(encoders[0].value, 2);
    EXPECT_EQ(encoders[0].pixelFormats, (std::vector<int32_t>{14, 16, 20, 0}));
}

TEST(HostPeerInfoTest, PixelFormatsBothWays) {
    // Six codes have a wire value; 15, 10 and 0 have none. Each wire value found is also mapped
    // back, which must return the code it came from.
    const std::vector<std::pair<int32_t, std::optional<int32_t>>> cases = {
        {14, 1}, {18, 2}, {19, 3}, {16, 4}, {17, 5}, {20, 6}, {15, std::nullopt}, {10, std::nullopt}, {0, std::nullopt}};
    for (const auto& [code, wire] : cases) {
        EXPECT_EQ(WirePixelFormat(code), wire) << code;
        if (wire) EXPECT_EQ(PixelFormatFromWire(*wire), code);
    }
    // 7 is the first value past the end of the table.
    EXPECT_EQ(PixelFormatFromWire(7), 0);
}

TEST(HostPeerInfoTest, BrokenUtf8InADeviceNameBecomesSpaces) {
    // Valid two-byte and four-byte characters stand among the broken ones and must pass unchanged.
    // In the first case only C3 is replaced, as 28 is a readable character. Two stray continuation
    // bytes give two spaces, because each is met as a lead byte, whereas a broken sequence with
    // its continuation bytes gives one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\x41\xC3\x28\x42", "\x41\x20\x28\x42"},
        {"\x80\x80", "  "},
        {"Mic \xC3\xA9", "Mic \xC3\xA9"},
        {"\xF0\x9F\x8E\xA4!", "\xF0\x9F\x8E\xA4!"},
        {"ab\xE2\x82", "ab "},           // cut off by the end
        {"\xC0\x80x", " x"},             // overlong
        {"\xED\xA0\x80z", " z"},         // a surrogate
        {"\xF4\x90\x80\x80.", " ."},     // past U+10FFFF
        {"\xFF\xF8", "  "},
    };
    for (const auto& [raw, clean] : cases) EXPECT_EQ(CleanDeviceName(raw), clean) << raw;
}

}  // namespace
}  // namespace vopa::corran
