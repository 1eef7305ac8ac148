#pragma once

#include <memory>

#include "base/streams/byte_output_stream.h"
#include "session/control/byte_stream_io.h"
#include "session/control/filter_buffer.h"
#include "session/control/filtering_stream.h"

namespace vopa {

// Sits between the byte transport and the session: compresses what the
// session writes once a compressor is installed, and decompresses what the
// transport delivers once a decompressor is. Without them it adds no copy.
class FilteringIOStream : public ByteStreamIOInterface, public ByteOutputStream {
public:
    FilteringIOStream() = default;
    FilteringIOStream(const FilteringIOStream&) = delete;
    FilteringIOStream& operator=(const FilteringIOStream&) = delete;
    ~FilteringIOStream() override = default;

    // The consumer writes through this stream whenever an output is set.
    void SetConsumer(ByteStreamIOInterface* consumer);
    void SetOutputStream(ByteOutputStream* output) override;
    // One whole control frame per call.
    bool Write(const void* data, uint64_t length) override;
    bool Consume(ByteInputStream& input) override;

    void SetCompressor(std::unique_ptr<FilteringStream> compressor) { compressor_ = std::move(compressor); }
    void SetDecompressor(std::unique_ptr<FilteringStream> decompressor) { decompressor_ = std::move(decompressor); }
    bool hasConsumer() const { return consumer_ != nullptr; }
    bool compressing() const { return compressor_ != nullptr; }
    bool decompressing() const { return decompressor_ != nullptr; }

private:
    bool ConsumeDecompressed(ByteInputStream& input);

    std::unique_ptr<FilteringStream> decompressor_;
    std::unique_ptr<FilteringStream> compressor_;
    ByteStreamIOInterface* consumer_ = nullptr;
    ByteOutputStream* output_ = nullptr;
    // Decompressed bytes the consumer has not taken yet.
    FilterBuffer pending_;
};

}  // namespace vopa
