// The check every wire-vector table runs; the tables sit next to their schemas.

#include <memory>
#include <string>

#include "proto/frame_reader.h"
#include "proto/frame_writer.h"
#include "proto/testing/hex.h"
#include "proto/testing/wire_case.h"

namespace vopa::proto::testing {
namespace {

using google::protobuf::MessageLite;

TEST_P(WireVectorTest, WritesParsesAndRewrites) {
    const WireCase& c = GetParam();
    const std::string wire = FromHex(c.wire);

    // Vectors made by Decodes leave `build` empty and go straight to parsing.
    if (c.build) {
        std::unique_ptr<MessageLite> built(c.type->New());
        c.build(*built);
        EXPECT_EQ(ToHex(SerializeMessage(*built).value()), ToHex(wire));
        EXPECT_EQ(ToHex(EncodeFrame(*built).value()), ToHex(Framed(wire)));
        EXPECT_EQ(built->IsInitialized(), c.initialized);
    }

    const std::string frame = Framed(wire);
    std::unique_ptr<MessageLite> parsed(c.type->New());
    const FrameRead read = ReadFrame(AsBytes(frame), *parsed);
    // Checked before the status because it holds for incomplete messages too: a frame whose
    // message fails to parse is still consumed whole, size prefix included, so 3 wire bytes count
    // as 4.
    EXPECT_EQ(read.consumed, frame.size());
    std::unique_ptr<MessageLite> whole(c.type->New());
    EXPECT_EQ(whole->ParseFromString(wire), c.initialized);
    if (!c.initialized) {
        EXPECT_EQ(read.status, FrameStatus::ParseFailed);
        return;
    }
    ASSERT_EQ(read.status, FrameStatus::Parsed);
    // Without `rewritten` the bytes must come back unchanged. Sending the expected hex through
    // FromHex and ToHex evens out its spacing, so "2a00" in a table matches "2a 00".
    EXPECT_EQ(ToHex(SerializeMessage(*parsed).value()), ToHex(FromHex(c.rewritten.value_or(c.wire))));
    if (c.check) c.check(*parsed);
}

}  // namespace
}  // namespace vopa::proto::testing
