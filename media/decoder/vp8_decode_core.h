#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include <vpx/vpx_decoder.h>

#include "media/bitmap_buffer.h"
#include "media/bitmap_storage_factory.h"

namespace vopa {

class LogComponent;

// The libvpx VP8 decoding that both VP8 decoders share: the context set-up
// and the copy of each picture into a storage of its own, so that the frame
// outlives libvpx's next decode.
class Vp8DecodeCore {
public:
    enum class Result { kFrame, kNoPicture, kFailed };

    Vp8DecodeCore(std::shared_ptr<LogComponent> log, std::shared_ptr<BitmapStorageFactory> storages);
    ~Vp8DecodeCore();
    Vp8DecodeCore(const Vp8DecodeCore&) = delete;
    Vp8DecodeCore& operator=(const Vp8DecodeCore&) = delete;

    // A fresh context of min(maxThreads, physical cores) threads.
    bool Init(int32_t maxThreads);
    // False (and the context kept) when libvpx refuses to destroy it.
    bool Release();
    bool initialised() const { return context_ != nullptr; }

    // Decodes one packet; on kFrame, `frame` holds the copied picture.
    Result Decode(const uint8_t* data, size_t size, BitmapBuffer& frame);
    // The two steps of Decode, for callers that time the first alone.
    bool DecodePacket(const uint8_t* data, size_t size);
    Result TakeFrame(BitmapBuffer& frame);

private:
    // The picture in a storage of the factory's; false when there is none.
    bool CopyOut(const vpx_image_t& image, BitmapBuffer& frame);

    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<BitmapStorageFactory> storages_;
    std::unique_ptr<vpx_codec_ctx_t> context_;
};

// With serialized decoding, one VP8 decode of the class `Decoder` at a time
// in the process; the classes do not exclude each other.
template <typename Decoder>
std::mutex& SerializedDecodes() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace vopa
