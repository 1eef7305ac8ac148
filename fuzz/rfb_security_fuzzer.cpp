// What a server sends after its version string, through the security phase
// of the RFB consume loop, in chunks whose size the first byte sets; the
// second byte chooses the version the client answered (3.3, 3.7, 3.8 or
// Apple's 3.8) and a preferred type. TLS, when asked for, counts as up at
// once. In chunks or all at once, the phase ends the same way, in the same
// state, with the same errors reported.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "fuzz/stream_chunks.h"
#include "protocol/vnc/recording_vnc_callbacks.h"
#include "protocol/vnc/vnc_security.h"

using vopa::fuzz::Require;
using vopa::testing::VncTestConnection;

namespace {

struct Outcome {
    bool failed = false;
    int32_t state = 0;
    std::vector<int32_t> errors;
    std::string errorText;
};

Outcome Run(std::string_view stream, size_t chunk, uint8_t choice) {
    VncTestConnection connection;
    vopa::VncContext& context = connection.context;
    constexpr int32_t kMinors[] = {3, 7, 8, 8};
    context.serverMajorVersion = 3;
    context.serverMinorVersion = (choice & 3) == 3 ? 889 : kMinors[choice & 3];
    context.clientMajorVersion = 3;
    context.clientMinorVersion = kMinors[choice & 3];
    context.state = context.clientMinorVersion == 3 ? vopa::kVncWaitSecurityType33 : vopa::kVncWaitSecurityTypes;
    constexpr uint32_t kPreferred[] = {0, 0, 2, 30};
    context.preferredSecurityType = kPreferred[(choice >> 2) & 3];
    vopa::vnc_set_credentials(&context, "user", "password");
    Outcome outcome;
    for (size_t at = 0; at < stream.size() && !outcome.failed; at += chunk) {
        outcome.failed = connection.Feed(stream.substr(at, chunk)) < 0;
        while (!outcome.failed && context.state == vopa::kVncStartTls) {
            outcome.failed = vopa::vnc_security_tls_established(&context) < 0 || connection.Feed("") < 0;
        }
        connection.callbacks.TakeSent();
        if (context.state >= vopa::kVncWaitServerInit) break;
    }
    // The bytes after the phase go on to ServerInit, in the same call when
    // they came with its last ones; what happens there is not the phase's.
    const bool passed = context.state >= vopa::kVncWaitServerInit;
    outcome.failed = outcome.failed && !passed;
    outcome.state = passed ? vopa::kVncWaitServerInit : context.state;
    outcome.errors = connection.callbacks.errors;
    outcome.errorText = context.errorText;
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    if (size < 2) return 0;
    const std::string_view stream = vopa::fuzz::AsText(data + 2, size - 2);
    const Outcome chunks = Run(stream, vopa::fuzz::ChunkSize(data[0]), data[1]);
    const Outcome whole = Run(stream, stream.size() + 1, data[1]);
    Require(chunks.failed == whole.failed, "in chunks or whole, the phase ends the same way");
    Require(chunks.state == whole.state, "in chunks or whole, the phase reaches the same state");
    Require(chunks.errors == whole.errors, "in chunks or whole, the same errors are reported");
    Require(chunks.errorText == whole.errorText, "in chunks or whole, the same reason is kept");
    return 0;
}
