#pragma once

namespace vopa {

// Per-connection state of the rectangle decoders (their resume points, zlib
// streams, scratch and cursor buffers), kept inside the RFB context. It
// constructs itself at its start and releases what it holds when destroyed.
struct VncDecoderState {};

}  // namespace vopa
