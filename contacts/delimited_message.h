#pragma once

#include <memory>

#include <google/protobuf/message_lite.h>

#include "base/logging/log_component.h"
#include "base/streams/byte_input_stream.h"
#include "base/streams/byte_output_stream.h"
#include "proto/frame_reader.h"

// One protobuf message behind its byte length as a varint32: the form of
// every stored protobuf blob and of the frames of the message streams.

// Writes one frame in a single Write; returns what that Write returned.
bool WriteDelimitedMessage(const google::protobuf::MessageLite& message, vopa::ByteOutputStream& out);

// Reads one frame from the front of `in` into `message`:
// - Parsed: the frame is consumed.
// - Incomplete: the frame has not fully arrived (or `in` is empty); nothing
//   consumed, more bytes may complete it.
// - ParseFailed: the frame does not parse or lacks a required field; it is
//   consumed, with an error on `log`, and the next frame can be read.
// - BadLength: the length prefix is corrupt, or names a frame above INT_MAX
//   bytes, more than is ever looked at; nothing consumed, an error on `log`,
//   and no later frame can be found: no amount of waiting completes it.
vopa::proto::FrameStatus ReadDelimitedMessage(const std::shared_ptr<vopa::LogComponent>& log,
                                              vopa::ByteInputStream& in, google::protobuf::MessageLite& message);
