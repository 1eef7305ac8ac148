/*
 * Fills a parameters record with four codecs and runs a table of requests against it, checking the
 * return value, the flag and the copied entry.
 */
#include "peer/pc2_codec_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace vopa::pc2 {
namespace {

void AddCodec(XRTC_RtpParameters& parameters, const char* name, int32_t payloadType, std::optional<int32_t> channels) {
    XRTC_RtpCodec& codec = parameters.codecs[parameters.codec_count++];
    // strncpy leaves the last byte alone, so the terminator comes from make_unique zeroing the
    // record, which also starts codec_count at 0.
    std::strncpy(codec.name, name, sizeof(codec.name) - 1);
    codec.payload_type = payloadType;
    codec.has_num_channels = channels.has_value();
    codec.num_channels = channels.value_or(0);
}

TEST(Pc2CodecRequestTest, PicksTheFirstEntryWithTheNameAndChannels) {
    auto parameters = std::make_unique<XRTC_RtpParameters>();
    AddCodec(*parameters, "opus", 110, 1);
    AddCodec(*parameters, "opus", 111, 2);
    AddCodec(*parameters, "multiopus", 112, 8);
    AddCodec(*parameters, "VP8", 96, std::nullopt);
    struct Case {
        const char* name;
        std::optional<int32_t> channels;
        int32_t payloadType;  // 0: none taken
    };
    // "opus" with 2 channels passes over entry 110 and takes 111, while without a channel count
    // the first entry, 110, wins. "vp8" finds nothing because names compare by case.
    const Case cases[] = {
        {"opus", 2, 111}, {"multiopus", 6, 0}, {"multiopus", 8, 112}, {"VP8", std::nullopt, 96},
        {"vp8", std::nullopt, 0}, {"Unknown", std::nullopt, 0}, {"opus", std::nullopt, 110},
    };
    for (const Case& c : cases) {
        // The cases share one record, so an earlier success would otherwise still show in a case
        // that expects none.
        parameters->has_requested_codec = 0;
        parameters->requested_codec = {};
        EXPECT_EQ(RequestCodec(*parameters, c.name, c.channels), c.payloadType != 0) << c.name;
        EXPECT_EQ(parameters->has_requested_codec, c.payloadType != 0 ? 1 : 0) << c.name;
        if (c.payloadType == 0) continue;
        EXPECT_STREQ(parameters->requested_codec.name, c.name);
        EXPECT_EQ(parameters->requested_codec.payload_type, c.payloadType);
    }
}

}  // namespace
}  // namespace vopa::pc2
