// What a server sends from ServerInit on, through the RFB consume loop, in
// chunks whose size the first byte sets; the second byte chooses the server
// (bit 0: Apple) and the colour mode. In chunks or all at once, the
// connection ends the same way with the same clipboard texts and
// pasteboards delivered and the same picture decoded; nothing waits beyond
// the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "fuzz/stream_chunks.h"
#include "protocol/vnc/recording_vnc_callbacks.h"

using vopa::fuzz::Require;
using vopa::testing::VncTestConnection;

namespace {

struct Outcome {
    bool failed = false;
    int32_t state = 0;
    std::vector<std::string> cutTexts;
    std::vector<std::string> pasteboards;
    std::vector<vopa::testing::RecordedRect> framebufferInits;
    std::vector<uint32_t> picture;
    size_t pending = 0;
};

Outcome Run(std::string_view stream, size_t chunk, uint8_t choice) {
    VncTestConnection connection;
    vopa::VncContext& context = connection.context;
    context.serverMajorVersion = 3;
    context.serverMinorVersion = (choice & 1) ? 889 : 8;
    context.clientMajorVersion = 3;
    context.clientMinorVersion = 8;
    context.colourMode = 1 + (choice >> 1) % 5;
    context.state = vopa::kVncWaitServerInit;
    Outcome outcome;
    for (size_t at = 0; at < stream.size() && !outcome.failed; at += chunk) {
        outcome.failed = connection.Feed(stream.substr(at, chunk)) < 0;
        connection.callbacks.TakeSent();
        Require(outcome.failed || connection.pending.size() <= stream.size(), "nothing waits beyond the input");
    }
    outcome.state = context.state;
    outcome.cutTexts = connection.callbacks.cutTexts;
    outcome.pasteboards = connection.callbacks.pasteboards;
    outcome.framebufferInits = connection.callbacks.framebufferInits;
    outcome.picture = connection.callbacks.framebuffer;
    outcome.pending = connection.pending.size();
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
    Require(chunks.state == whole.state, "in chunks or whole, the connection reaches the same state");
    Require(chunks.cutTexts == whole.cutTexts, "in chunks or whole, the same cut texts arrive");
    Require(chunks.pasteboards == whole.pasteboards, "in chunks or whole, the same pasteboards arrive");
    Require(chunks.framebufferInits == whole.framebufferInits, "in chunks or whole, the framebuffer is the same");
    Require(chunks.failed || chunks.pending == whole.pending, "in chunks or whole, the same bytes wait");
    Require(chunks.failed || chunks.picture == whole.picture, "in chunks or whole, the decoded picture is the same");
    return 0;
}
