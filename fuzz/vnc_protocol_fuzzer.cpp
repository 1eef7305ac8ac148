// What a server sends from its version string on, through the VNC client
// as the session runs it (no TLS layer, no pump), in chunks whose size the
// first byte sets; the second byte sets the colour depth. In chunks or all
// at once, the client reports the same and ends with the same picture.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging/logger.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "fuzz/stream_chunks.h"
#include "media/bitmap_storage_factory.h"
#include "protocol/testing/recording_rd_callbacks.h"
#include "protocol/vnc/vnc_buffer_transport.h"
#include "protocol/vnc/vnc_protocol.h"

using vopa::fuzz::Require;

namespace {

struct Outcome {
    bool failed = false;
    std::vector<std::string> reports;
    std::string picture;
};

std::string PictureOf(const vopa::BitmapBuffer& frame) {
    vopa::ARGB8Buffer* plane = frame.storage() ? frame.storage()->GetARGB8() : nullptr;
    std::string picture;
    if (!plane) return picture;
    for (int32_t y = 0; y < frame.rect.height; ++y) {
        picture.append(reinterpret_cast<const char*>(plane->Data() + plane->Stride() * y),
                       size_t(frame.rect.width) * 4);
    }
    return picture;
}

Outcome Run(std::string_view stream, size_t chunk, uint8_t depth) {
    static const std::shared_ptr<vopa::Logger> logger = vopa::Logger::Create();
    vopa::testing::RecordingRDCallbacks callbacks;
    vopa::testing::VncBufferTransport transport;
    vopa::VNCProtocol protocol(logger->GetComponent("fuzz"));
    protocol.callbacks = &callbacks;
    protocol.SetBitmapStorageFactory(std::make_shared<vopa::CPUMemoryBitmapStorageFactory>());
    protocol.SetColorDepth(depth % 6);
    vopa::BitmapBuffer last;
    protocol.frameDecoded.connect([&](const vopa::BitmapBuffer& frame) { last = frame; });
    Outcome outcome;
    bool ready = false;
    for (size_t at = 0; at < stream.size() && !outcome.failed; at += chunk) {
        transport.Add(std::string(stream.substr(at, chunk)));
        const int result = ready ? protocol.Consume(transport.input, transport.output)
                                 : protocol.TransportReady(&transport);
        ready = true;
        outcome.failed = result < 0;
        transport.TakeOutput();
    }
    outcome.reports = callbacks.lines();
    // A reported error refuses the bytes after it, if any come.
    for (const std::string& report : outcome.reports) outcome.failed |= report.rfind("error", 0) == 0;
    outcome.picture = PictureOf(last);
    protocol.callbacks = nullptr;
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    if (size < 2) return 0;
    const std::string_view stream = vopa::fuzz::AsText(data + 2, size - 2);
    const Outcome chunks = Run(stream, vopa::fuzz::ChunkSize(data[0]), data[1]);
    const Outcome whole = Run(stream, stream.size() + 1, data[1]);
    Require(chunks.failed == whole.failed, "in chunks or whole, the connection ends the same way");
    Require(chunks.reports == whole.reports, "in chunks or whole, the client reports the same");
    Require(chunks.failed || chunks.picture == whole.picture, "in chunks or whole, the picture is the same");
    return 0;
}
