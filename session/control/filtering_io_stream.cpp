#include "session/control/filtering_io_stream.h"

#include <string_view>

#include "base/streams/static_memory_stream.h"

namespace vopa {

void FilteringIOStream::SetConsumer(ByteStreamIOInterface* consumer) {
    consumer_ = consumer;
    if (consumer_ && output_) consumer_->SetOutputStream(this);
}

void FilteringIOStream::SetOutputStream(ByteOutputStream* output) {
    output_ = output;
    // Without an output the consumer must not believe it can send.
    if (consumer_) consumer_->SetOutputStream(output_ ? this : nullptr);
}

bool FilteringIOStream::Write(const void* data, uint64_t length) {
    if (!output_) return false;
    if (!compressor_) return output_->Write(data, length);
    StaticMemoryStream input(std::string_view(static_cast<const char*>(data), length));
    FilterBuffer frame;
    if (!compressor_->Filter(input, frame)) return false;
    return output_->Write(frame.data(), frame.size());
}

bool FilteringIOStream::Consume(ByteInputStream& input) {
    if (!consumer_) return false;
    if (decompressor_) return ConsumeDecompressed(input);
    if (!consumer_->Consume(input)) return false;
    // The consumer stops right after the message that started decompression;
    // what followed it is compressed.
    if (decompressor_) return ConsumeDecompressed(input);
    return true;
}

bool FilteringIOStream::ConsumeDecompressed(ByteInputStream& input) {
    for (;;) {
        const uint64_t before = input.Available();
        if (!decompressor_->Filter(input, pending_)) return false;
        StaticMemoryStream plain(std::string_view(reinterpret_cast<const char*>(pending_.data()), pending_.size()));
        if (!consumer_->Consume(plain)) return false;
        pending_.EraseFront(pending_.size() - plain.Available());
        // The filter stops early only while plenty is pending; go on once the
        // consumer has taken it.
        const uint64_t after = input.Available();
        if (after == 0 || after == before) return true;
    }
}

}  // namespace vopa
