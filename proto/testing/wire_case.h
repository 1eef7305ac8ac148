#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include <google/protobuf/message_lite.h>

#include "proto/testing/test_label.h"

namespace vopa::proto::testing {

// One wire vector: a message built and/or bytes received. The bytes parse as a
// frame and as a whole string, and are written again (WireVectorTest).
struct WireCase {
    std::string label;
    const google::protobuf::MessageLite* type = nullptr;
    std::function<void(google::protobuf::MessageLite&)> build;  // empty: bytes that only arrive from a peer
    std::string wire;                                            // hex of what `build` writes and a peer sends
    std::optional<std::string> rewritten;  // hex written after parsing `wire`, when it differs
    bool initialized = true;               // false: every full parse of `wire` fails
    std::function<void(google::protobuf::MessageLite&)> check;  // on the parsed message
};

inline void PrintTo(const WireCase& wireCase, std::ostream* os) { *os << wireCase.label; }

template <typename M>
std::function<void(google::protobuf::MessageLite&)> Typed(std::function<void(M&)> f) {
    if (!f) return {};
    return [f](google::protobuf::MessageLite& message) { f(static_cast<M&>(message)); };
}

// A message this client builds; its bytes also parse back to it.
template <typename M>
WireCase Encodes(std::string label, std::string wire, std::function<void(M&)> build,
                 std::function<void(M&)> check = {}) {
    return {std::move(label), &M::default_instance(), Typed(build), std::move(wire), std::nullopt,
            true, Typed(check)};
}

// Bytes from a peer: parsed, checked and written again as `rewritten`.
template <typename M>
WireCase Decodes(std::string label, std::string wire, std::string rewritten,
                 std::function<void(M&)> check) {
    return {std::move(label), &M::default_instance(), {}, std::move(wire), std::move(rewritten),
            true, Typed(check)};
}

// A message that lacks a required value: `build` still writes it, parsing fails.
template <typename M>
WireCase Incomplete(std::string label, std::string wire, std::function<void(M&)> build = {}) {
    return {std::move(label), &M::default_instance(), Typed(build), std::move(wire), std::nullopt,
            false, {}};
}

// Tables instantiate it with INSTANTIATE_TEST_SUITE_P(..., LabelName()).
class WireVectorTest : public ::testing::TestWithParam<WireCase> {};

}  // namespace vopa::proto::testing
