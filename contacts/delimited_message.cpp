#include "contacts/delimited_message.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <google/protobuf/io/coded_stream.h>

#include "base/log.h"

using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;

bool WriteDelimitedMessage(const google::protobuf::MessageLite& message, vopa::ByteOutputStream& out) {
    // Also caches the sizes of nested messages for the serialisation below.
    const std::size_t size = message.ByteSizeLong();
    if (size > INT_MAX) return false;  // beyond what protobuf serialises
    const auto length = static_cast<uint32_t>(size);
    const std::size_t frameSize = CodedOutputStream::VarintSize32(length) + size;
    const auto frame = std::make_unique_for_overwrite<uint8_t[]>(frameSize);
    uint8_t* body = CodedOutputStream::WriteVarint32ToArray(length, frame.get());
    message.SerializeWithCachedSizesToArray(body);
    return out.Write(frame.get(), frameSize);
}

bool ReadDelimitedMessage(const std::shared_ptr<vopa::LogComponent>& log, vopa::ByteInputStream& in,
                          google::protobuf::MessageLite& message) {
    const uint64_t available = in.Available();
    if (available == 0) return false;
    const int readable = static_cast<int>(std::min<uint64_t>(available, INT_MAX));
    CodedInputStream input(in.Data(static_cast<uint64_t>(readable)), readable);

    uint32_t length = 0;
    if (!input.ReadVarint32(&length)) return false;
    const int prefixSize = input.CurrentPosition();
    if (length > static_cast<uint32_t>(readable - prefixSize)) return false;

    const auto limit = input.PushLimit(static_cast<int>(length));
    // The partial parse and the explicit check keep protobuf's own logging out.
    const bool parsed =
        message.ParsePartialFromCodedStream(&input) && input.ConsumedEntireMessage() && message.IsInitialized();
    input.PopLimit(limit);
    in.Consume(static_cast<uint64_t>(prefixSize) + length);
    if (!parsed) {
        VOPA_LOG_ERROR(log, "Unable to parse message from stream - skipping");
        return false;
    }
    return true;
}
