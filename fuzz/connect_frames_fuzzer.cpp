// What the Connect service sends on its stream, through the client's frame
// reader and message dispatch, in chunks whose size the first byte sets.
// In chunks or all at once, the same parts are handled in the same order and
// the stream ends the same way; a frame not yet whole consumes nothing; each
// handled message written as a frame again reads back the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/logging/logger.h"
#include "base/streams/byte_queue_stream.h"
#include "base/streams/static_memory_stream.h"
#include "connect/connect_frame_reader.h"
#include "connect/connect_server_message_dispatcher.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "fuzz/stream_chunks.h"
#include "proto/frame_writer.h"

using vopa::ConnectFrameReader;
using vopa::fuzz::Require;
using Result = ConnectFrameReader::Result;
namespace connect = vopa::connect;

namespace {

// Each handled part as its field number and bytes.
class RecordingHandler : public vopa::ConnectServerMessageDispatcher::Handler {
public:
    // The number each override passes to Add labels the part in the record, so equal bytes that
    // reach different callbacks still make different entries. Give a new override a number that no
    // other one uses.
    void OnIncomingMessage(const connect::ConnectServerMesgIncomming& part) override { Add(4, part); }
    void OnPresence(const connect::ConnectServerMesgPresence& part) override { Add(1, part); }
    void OnConnected(const connect::ConnectServerMesgConnected& part) override { Add(3, part); }
    void OnClose(const connect::ConnectServerMesgClose& part) override { Add(2, part); }
    void OnPing(const connect::ConnectServerMesgPing& part) override { Add(5, part); }
    void OnUpdateTokens(const connect::ConnectServerMesgUpdateTokens& part) override { Add(6, part); }
    void OnIceServers(const connect::ConnectServerMesgIceServers& part) override { Add(7, part); }
    void OnAuthCompleted(const connect::ConnectServerMesgAuthCompleted& part) override { Add(9, part); }
    void OnBroadcastMessage(const connect::ConnectServerMesgBroadcastSend& part) override { Add(10, part); }
    void OnPresenceAllOffline(const connect::ConnectServerMesgPresenceAllOffline& part) override { Add(11, part); }
    void OnAuthCodeIdTokenRequired(const connect::ConnectServerMesgRedeemAuthCodeIDTokenRequired& part) override {
        Add(12, part);
    }
    void OnRedeemAuthCodeRequested(const connect::ConnectServerMesgRequestRedeemAuthCode& part) override {
        Add(13, part);
    }
    void OnTokenRevoked(const connect::ConnectServerMesgTokenRevoked& part) override { Add(14, part); }
    void OnDeviceConfig(const connect::ConnectServerMesgDeviceConfig& part) override { Add(15, part); }
    void OnForceSessionDisconnect(const connect::ConnectServerMesgForceSessionDisconnect& part) override {
        Add(16, part);
    }
    void OnSetDeviceName(const connect::ConnectServerMesgSetDeviceName& part) override { Add(17, part); }

    // Entries stand in dispatch order. ReadInChunks moves them out once the whole stream has been
    // fed.
    std::vector<std::string> handled;

private:
    // `field` is a char so that `+` puts exactly one byte before the serialized part. A part with
    // no fields set still leaves an entry: an empty ping is recorded as the single byte 5.
    void Add(char field, const google::protobuf::MessageLite& part) {
        handled.push_back(field + part.SerializeAsString());
    }
};

// Works on a stream of its own, so the check never moves the position of the stream that
// ReadInChunks is still reading.
void CheckRoundTrip(const ConnectFrameReader& reader, const connect::ConnectServerMesg& message) {
    const std::optional<std::string> frame = vopa::proto::EncodeFrame(message);
    Require(frame.has_value(), "a read message can be written");
    vopa::StaticMemoryStream written(*frame);
    connect::ConnectServerMesg again;
    // Next has to run before Available is asked: only then does zero mean that the reader took the
    // entire frame.
    Require(reader.Next(written, again) == Result::Message && written.Available() == 0, "a written frame reads back");
    Require(again.SerializeAsString() == message.SerializeAsString(), "a written frame reads back the same");
}

// Reads `stream` as it arrives in chunks of `chunk` bytes.
vopa::fuzz::StreamOutcome ReadInChunks(const ConnectFrameReader& reader, std::string_view stream, size_t chunk) {
    vopa::fuzz::StreamOutcome outcome;
    RecordingHandler handler;
    const vopa::ConnectServerMessageDispatcher dispatcher(handler);
    vopa::ByteQueueStream arrived{stream.size()};
    // The callback drains what has arrived so far. It returns true to wait for more bytes and
    // false once the reader has refused the stream.
    vopa::fuzz::FeedInChunks(stream, chunk, arrived, [&] {
        // One chunk can complete several frames or none. With 10 bytes waiting, of which 6 are a
        // whole frame, the first pass leaves 4; the second finds only part of a frame, must still
        // leave 4, and ends the loop.
        for (;;) {
            const uint64_t before = arrived.Available();
            // A fresh message for each pass keeps fields of an earlier frame out of the next one.
            connect::ConnectServerMesg message;
            const Result result = reader.Next(arrived, message);
            if (result == Result::Message) {
                dispatcher.Dispatch(message);
                CheckRoundTrip(reader, message);
                continue;
            }
            if (result == Result::Skipped) {
                // Without progress here the loop would meet the same bytes again and never end.
                Require(arrived.Available() < before, "a skipped frame is consumed");
                continue;
            }
            // Message and Skipped have already continued, so only a wait for more bytes or a
            // refusal gets here.
            Require(arrived.Available() == before, "a frame not read consumes nothing");
            outcome.refused = result == Result::Refused;
            return !outcome.refused;
        }
    });
    outcome.handled = std::move(handler.handled);
    outcome.unread = arrived.Available();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Declared first, so it is destroyed last and also flushes on the early return.
    const vopa::fuzz::DeliverLogsAtEnd logs;
    // An empty input has no byte to set the chunk size, and `size - 1` would wrap around.
    if (size == 0) return 0;
    const ConnectFrameReader reader(vopa::Logger::Instance()->GetComponent("connect"));
    // Each call of the lambda starts with a new handler and queue; only the const reader is shared
    // between the runs.
    vopa::fuzz::RequireSameInChunksAndWhole(
        vopa::fuzz::AsText(data + 1, size - 1), vopa::fuzz::ChunkSize(data[0]),
        [&reader](std::string_view stream, size_t chunk) { return ReadInChunks(reader, stream, chunk); });
    return 0;
}
