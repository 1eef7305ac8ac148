#pragma once

#include <memory>

#include <google/protobuf/message_lite.h>

#include "base/logging/log_component.h"
#include "base/streams/byte_input_stream.h"
#include "base/streams/byte_output_stream.h"

// One protobuf message behind its byte length as a varint32: the form of
// every stored protobuf blob and of the frames of the message streams.

// Writes one frame in a single Write; returns what that Write returned.
bool WriteDelimitedMessage(const google::protobuf::MessageLite& message, vopa::ByteOutputStream& out);

// Reads one frame from the front of `in` into `message`. False with nothing
// consumed when the frame has not fully arrived (or `in` is empty); false
// with the frame consumed, and an error on `log`, when it does not parse or
// lacks a required field.
bool ReadDelimitedMessage(const std::shared_ptr<vopa::LogComponent>& log, vopa::ByteInputStream& in,
                          google::protobuf::MessageLite& message);
