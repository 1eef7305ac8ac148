/*
 * Checks the refusals of ReadBoundedFrame under a limit of 2 bytes, comparing the step, the
 * reported size and the bytes left in a fresh memory stream.
 */
#include "proto/bounded_frame_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/logging/unknown_log_component.h"
#include "base/streams/static_memory_stream.h"
#include "proto/rtc/session.pb.h"
#include "proto/testing/hex.h"

namespace vopa::proto {
namespace {

using testing::FromHex;

// A refusal reports the size its caller logs, and leaves the stream as it was.
TEST(BoundedFrameReaderTest, RefusalReportsTheFrameSizeOrNoneForACorruptPrefix) {
    struct Case {
        const char* label;
        const char* bytes;  // hex
        size_t frameSize;
    };
    // The first prefix states 2 bytes, so 1 + 2 = 3 is one over the limit. In the second the fifth
    // byte adds 0x1f << 28, which needs 33 bits, so there is no size to report.
    const Case cases[] = {
        {"a whole ping one byte over", "02 2a 00", 3},
        {"a prefix past 32 bits", "ff ff ff ff 1f", 0},
    };
    for (const Case& c : cases) {
        const std::string bytes = FromHex(c.bytes);
        StaticMemoryStream input(bytes);
        rtcproto::ControlPeer message;
        const BoundedFrameRead read = ReadBoundedFrame(GetUnknownLogComponent(), input, message, 2);
        EXPECT_EQ(read.step, FrameStep::Refused) << c.label;
        EXPECT_EQ(read.frameSize, c.frameSize) << c.label;
        EXPECT_EQ(input.Available(), bytes.size()) << c.label << ": nothing consumed";
    }
}

}  // namespace
}  // namespace vopa::proto
