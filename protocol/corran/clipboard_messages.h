#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "proto/rtc/clipboard.pb.h"
#include "session/control/rtc_session.h"

// The clipboard's types as the client passes them (bits: 0x1 text, 0x2 HTML,
// 0x4 RTF) and as Corran carries them (formats: text 1, RTF 2, HTML 3).
namespace vopa::corran {

// The longest content sent: with the message around it, a frame of the
// control stream must stay within what the host reads.
inline constexpr size_t kMaxClipboardContentSize = RtcSession::kMaxFrameMessageSize - 64;

// The formats of `types` in the order RTF, HTML, text: the order of an
// announcement, whose first entry is the one a request or a content carries.
std::vector<rtcproto::ClipboardFormat> WireClipboardFormats(uint32_t types);
// The bit of a format; 0 for one this client does not know.
uint32_t ClipboardTypeBit(int format);
// The bit of what a request asks for or a content carries; 0 when the sender
// gave a format the schema does not know.
uint32_t ClipboardTypeBit(const rtcproto::ClipboardRequestContentMesg& request);
uint32_t ClipboardTypeBit(const rtcproto::ClipboardContentMesg& content);

}  // namespace vopa::corran
