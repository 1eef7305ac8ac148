/*
 * Checks the lookups in both directions and the two display tables. Expected values are literal
 * numbers and strings rather than the header's constants, so renumbering a codec or renaming an
 * identifier fails here.
 */
#include "media/video_codec.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

TEST(VideoCodecTest, CodecFromNameMatchesWholeNamesIgnoringAsciiCase) {
    // Names with a blank, a missing or an extra character must give 0. The AV1 view states its
    // length of 4 to include the null character; built from the plain literal it would end before
    // it and match.
    const struct {
        std::string_view name;
        VideoCodec codec;
    } cases[] = {
        {"VP8", 1},  {"vp8", 1},     {"vP8", 1},  {"VP8 ", 0}, {" VP8", 0}, {"", 0},
        {"VP", 0},   {"vp9", 2},     {"H264", 3}, {"h265", 4}, {"av1", 5},  {std::string_view("AV1\0", 4), 0},
        {"VP80", 0}, {"unknown", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CodecFromName(c.name), c.codec) << "\"" << c.name << "\"";
}

TEST(VideoCodecTest, CodecNameGivesTheSdpNameOrUnknown) {
    // 0 and 6 lie just outside the known numbers 1 to 5, and -1 covers negative input.
    const struct {
        VideoCodec codec;
        std::string name;
    } cases[] = {{1, "VP8"}, {2, "VP9"},     {3, "H264"},    {4, "H265"},
                 {5, "AV1"}, {0, "Unknown"}, {6, "Unknown"}, {-1, "Unknown"}};
    for (const auto& c : cases) EXPECT_EQ(CodecName(c.codec), c.name) << c.codec;
}

TEST(VideoCodecTest, DisplayNamesComeFromTheirOwnTableComparedExactly) {
    EXPECT_EQ(CodecDisplayName("vopa.vpx.vp8"), "Corran");
    EXPECT_EQ(CodecDisplayName("vopa.aom.av1"), "Corran 2.0");
    EXPECT_EQ(CodecDisplayName("vt.h265"), "Apple H265");
    EXPECT_EQ(CodecDisplayName("nv.av1"), "NVidia AV1");
    // Differs from a known identifier only in case, which is ignored for codec names but not here.
    EXPECT_EQ(CodecDisplayName("VT.H264"), "VT.H264");
    // Known to the decoder table only, so the encoder lookup hands it back.
    EXPECT_EQ(CodecDisplayName("vopa.dav1d"), "vopa.dav1d");
    EXPECT_EQ(CodecDisplayName(""), "");

    EXPECT_EQ(DecoderDisplayName("vopa.vpx.vp8"), "Corran");
    EXPECT_EQ(DecoderDisplayName("vopa.dav1d"), "Corran 2.0");
    EXPECT_EQ(DecoderDisplayName("vt.av1"), "Apple AV1");
    EXPECT_EQ(DecoderDisplayName("vopa.aom.av1"), "vopa.aom.av1");
    EXPECT_EQ(DecoderDisplayName("nv.h264"), "nv.h264");
}

}  // namespace
}  // namespace vopa
