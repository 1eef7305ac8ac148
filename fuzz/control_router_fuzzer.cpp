// The control router of a session: the first byte is the access mask the
// peer holds, the rest what the peer sends on the control stream, read frame
// by frame. Each message goes through the session's control, which routes to
// a second control and back (never in a loop); every frame the controls
// write reads back as one whole message.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/logging/logger.h"
#include "base/signals/signal_connection.h"
#include "base/streams/byte_output_stream.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "proto/frame_reader.h"
#include "session/control/rtc_control.h"

using vopa::RtcControl;
using vopa::fuzz::Require;
using vopa::proto::FrameStatus;

namespace {

// Checks every frame the control writes as it arrives.
class FrameCheckingStream : public vopa::ByteOutputStream {
public:
    bool Write(const void* data, uint64_t length) override {
        vopa::rtcproto::ControlPeer message;
        const auto read = vopa::proto::ReadFrame({static_cast<const uint8_t*>(data), length}, message);
        Require(read.consumed == length && read.status != FrameStatus::Incomplete &&
                    read.status != FrameStatus::BadLength,
                "a written frame is one whole frame");
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    if (size == 0) return 0;
    const auto log = vopa::Logger::Instance()->GetComponent("session");
    RtcControl session(log, "session");
    RtcControl extension(log, "extension");
    FrameCheckingStream stream;
    session.SetOutputStream(&stream);
    session.accessMask().SetBits(data[0]);
    const signals::connection there = session.OnControlPeerAndEvent.connect(
        [&](vopa::rtcproto::ControlPeerAndEvent unit) { extension.ProcessMessage(unit); });
    const signals::connection back = extension.OnControlPeerAndEvent.connect(
        [&](vopa::rtcproto::ControlPeerAndEvent unit) { session.ProcessMessage(unit); });

    std::span<const uint8_t> received(data + 1, size - 1);
    for (;;) {
        vopa::rtcproto::ControlPeerAndEvent unit;
        const auto read = vopa::proto::ReadFrame(received, *unit.mutable_peer_in());
        if (read.status == FrameStatus::Incomplete || read.status == FrameStatus::BadLength) return 0;
        if (read.status == FrameStatus::Parsed) session.ProcessMessage(unit);
        received = received.subspan(read.consumed);
    }
}
