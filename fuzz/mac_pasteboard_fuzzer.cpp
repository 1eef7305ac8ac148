// A serialised Apple pasteboard as a server sends it (inflated). Whatever
// was read, whole or up to a fault, writes out and reads back the same.
#include <cstddef>
#include <cstdint>

#include "base/streams/growable_memory_stream.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "protocol/vnc/mac_pasteboard.h"

using vopa::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    vopa::MacPasteboard read;
    read.Read(data, size);
    // What was read is never larger than the bytes it came from.
    vopa::GrowableMemoryStream written(uint64_t{size} + 4);
    Require(read.Write(written), "what was read can be written");
    vopa::MacPasteboard again;
    Require(again.Read(written.Data(), written.Available()), "what was written reads back whole");
    Require(again.items() == read.items(), "what was written reads back the same");
    return 0;
}
