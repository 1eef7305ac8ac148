// The control stream's zstd frames as the peer sends them, read in chunks
// the way the transport delivers them: the first byte sets the chunk size.
// The output buffer never holds more than the high-water mark plus one
// payload, and every written message reads back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/logging/logger.h"
#include "base/streams/byte_queue_stream.h"
#include "base/streams/static_memory_stream.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "fuzz/stream_chunks.h"
#include "session/control/compress_zstd.h"
#include "session/control/decompress_zstd.h"
#include "session/control/filter_buffer.h"

using vopa::DecompressZSTD;
using vopa::FilterBuffer;
using vopa::fuzz::Require;

namespace {

// Most the reader's output may ever reserve: the pending plain bytes below
// the high-water mark plus one payload and the byte that tells it too long.
constexpr uint64_t kMostOutput = DecompressZSTD::kOutputHighWater + DecompressZSTD::kMaxPayload + 1;

void CheckRoundTrip(const std::shared_ptr<vopa::LogComponent>& log, std::string_view message) {
    vopa::CompressZSTD writer(log);
    DecompressZSTD reader(log);
    vopa::StaticMemoryStream input(message);
    FilterBuffer frame;
    Require(writer.Filter(input, frame), "a message can be written");
    vopa::StaticMemoryStream written(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
    FilterBuffer plain;
    Require(reader.Filter(written, plain) && written.Available() == 0, "a written frame reads back whole");
    Require(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()) == message,
            "a written frame reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    if (size == 0) return 0;
    const auto log = vopa::Logger::Instance()->GetComponent("session");
    const std::string_view stream = vopa::fuzz::AsText(data + 1, size - 1);

    DecompressZSTD reader(log);
    vopa::ByteQueueStream arrived{size};
    FilterBuffer output;
    vopa::fuzz::FeedInChunks(stream, vopa::fuzz::ChunkSize(data[0]), arrived, [&] {
        const uint64_t before = arrived.Available();
        const uint64_t outputBefore = output.size();
        if (!reader.Filter(arrived, output)) {
            Require(arrived.Available() == before && output.size() == outputBefore,
                    "a refused frame consumes nothing and leaves the output");
            return false;
        }
        Require(output.capacity() <= kMostOutput, "the output stays within its bound");
        // The reader takes everything, as the session does.
        output.EraseFront(output.size());
        return true;
    });
    CheckRoundTrip(log, stream.substr(0, std::min<size_t>(stream.size(), 4096)));
    return 0;
}
