#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include <google/protobuf/message_lite.h>

#include "platform/testing/run_program.h"

namespace vopa::proto::testing {

// The protocol compiler's own encoding of a message given in its text
// format, for comparing our bytes with. `schema` is the message's file, from
// the repository root. Needs VOPA_PROTOC and VOPA_PROTO_ROOT from the build
// (vopa_proto_testing).
inline std::optional<std::string> ProtocEncode(const std::string& schema, const std::string& type,
                                               const std::string& text) {
    const auto result =
        platform::testing::RunProgram({VOPA_PROTOC, "--encode=" + type, std::string("-I") + VOPA_PROTO_ROOT,
                                       std::string(VOPA_PROTO_ROOT) + "/" + schema},
                                      text);
    if (!result || result->exitCode != 0) return std::nullopt;
    return result->output;
}

// A message built here and the same message in the compiler's text format.
struct ProtocCase {
    std::string label;
    std::string type;  // the full name, as protoc --encode takes it
    std::string text;
    std::function<std::unique_ptr<google::protobuf::MessageLite>()> build;
};

inline void PrintTo(const ProtocCase& c, std::ostream* os) { *os << c.label; }

// Builds each case's message and expects it written as the compiler encodes
// the case's text; the table's own TEST_P then reads `encoded()` back.
class ProtocEncodingTest : public ::testing::TestWithParam<ProtocCase> {
protected:
    explicit ProtocEncodingTest(std::string schema) : schema_(std::move(schema)) {}

    void SetUp() override {
        const ProtocCase& c = GetParam();
        const auto expected = ProtocEncode(schema_, c.type, c.text);
        ASSERT_TRUE(expected) << "protoc could not encode the text";
        encoded_ = *expected;
        built_ = c.build();
        EXPECT_EQ(built_->GetTypeName(), c.type);
        EXPECT_EQ(built_->SerializeAsString(), encoded_);
    }

    const google::protobuf::MessageLite& built() const { return *built_; }
    const std::string& encoded() const { return encoded_; }

private:
    const std::string schema_;
    std::unique_ptr<google::protobuf::MessageLite> built_;
    std::string encoded_;
};

}  // namespace vopa::proto::testing
