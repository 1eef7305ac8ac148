#pragma once

#include <memory>

#include "base/signals/signal_connections.h"
#include "proto/rtc/session.pb.h"
#include "session/control/filtering_io_stream.h"
#include "session/control/rtc_control_extension.h"

namespace vopa {

class LogComponent;

// Negotiates zstd on the control stream. Each direction is switched on its
// own: this side compresses after it learnt from the peer's PeerInfoMesg
// that the peer decompresses zstd and told it so with a CompressionStart
// (the last message it sends plain); it decompresses from the first byte
// after the peer's CompressionStart.
class RtcCompress : public RtcControlExtension {
public:
    explicit RtcCompress(const std::shared_ptr<LogComponent>& parentLog);
    RtcCompress(const RtcCompress&) = delete;
    RtcCompress& operator=(const RtcCompress&) = delete;
    ~RtcCompress() override;

    // An empty control only detaches; installed filters stay.
    void SetControl(std::shared_ptr<RtcControl> control) override;

    FilteringIOStream& stream() { return stream_; }

private:
    void AddSupportedTypes(rtcproto::PeerInfoMesg& info);
    void OnPeerInfo(const rtcproto::PeerInfoMesg& info);
    void OnCompressionStart(const rtcproto::CompressionStart& start);
    void Refuse(const char* reason);

    const std::shared_ptr<LogComponent> log_;
    std::shared_ptr<RtcControl> control_;
    FilteringIOStream stream_;
    SignalConnections connections_{"unknown", nullptr};
};

}  // namespace vopa
