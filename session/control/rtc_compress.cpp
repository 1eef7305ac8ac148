/*
 * Switches zstd on for a control stream by listening to the control's signals. Outgoing peer
 * information gets zstd added, the peer's information starts the compressor, and the peer's start
 * message installs the decompressor. The handlers use control_ without a check, as they are
 * connected only while one is set.
 */
#include "session/control/rtc_compress.h"

#include <algorithm>

#include "base/logging/log.h"
#include "session/control/compress_zstd.h"
#include "session/control/decompress_zstd.h"
#include "session/control/rtc_control.h"

namespace vopa {

RtcCompress::RtcCompress(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("rtc_compress")) {}

RtcCompress::~RtcCompress() = default;

void RtcCompress::SetControl(std::shared_ptr<RtcControl> control) {
    // The handlers must leave the old control before it is replaced, or its signals would act on
    // the new one.
    connections_.DisconnectAll(false);
    control_ = std::move(control);
    if (!control_) return;
    connections_.ConnectSameThread(control_->OnLocalPeerInfo,
                                   [this](rtcproto::PeerInfoMesg& info) { AddSupportedTypes(info); });
    connections_.ConnectSameThread(control_->OnPeerInfo,
                                   [this](const rtcproto::PeerInfoMesg& info) { OnPeerInfo(info); });
    connections_.ConnectSameThread(control_->OnCompressionStart,
                                   [this](const rtcproto::CompressionStart& start) { OnCompressionStart(start); });
}

void RtcCompress::AddSupportedTypes(rtcproto::PeerInfoMesg& info) {
    info.add_compression_types(rtcproto::COMPRESSION_TYPE_ZSTD);
    for (int type : info.compression_types()) VOPA_LOG_DEBUG(log_, "Added type: {}", type);
}

void RtcCompress::OnPeerInfo(const rtcproto::PeerInfoMesg& info) {
    if (!stream_.hasConsumer()) return;
    const auto& types = info.compression_types();
    const bool offersZstd = std::find(types.begin(), types.end(), rtcproto::COMPRESSION_TYPE_ZSTD) != types.end();
    if (stream_.compressing()) {
        // A peer re-sends its information when its stream is attached again;
        // asking for what is in force changes nothing.
        if (offersZstd) return;
        // Reached when the peer's later information no longer lists zstd, while compression cannot
        // be taken back.
        Refuse("Trying to change compression type");
        return;
    }
    if (types.empty()) VOPA_LOG_DEBUG(log_, "No compression types supported by peer");
    for (int type : types) VOPA_LOG_DEBUG(log_, "Peer supports type: {}", type);
    if (!offersZstd) return;
    VOPA_LOG_INFO(log_, "Starting compressor: {}", static_cast<int>(rtcproto::COMPRESSION_TYPE_ZSTD));
    rtcproto::ControlPeer message;
    message.mutable_compression_start()->set_method(rtcproto::COMPRESSION_TYPE_ZSTD);
    // The announcement must go out before the compressor is installed; otherwise it would be
    // compressed itself, and the peer could not read it.
    control_->Send(message);
    stream_.SetCompressor(std::make_unique<CompressZSTD>(log_));
}

void RtcCompress::OnCompressionStart(const rtcproto::CompressionStart& start) {
    // A missing method is refused just like an unknown one.
    if (!stream_.hasConsumer() || !start.has_method() || start.method() != rtcproto::COMPRESSION_TYPE_ZSTD) {
        Refuse("Unknown compression type");
        return;
    }
    VOPA_LOG_INFO(log_, "Starting decompressor: {}", static_cast<int>(start.method()));
    // Runs while the stream's consumer is still reading; FilteringIOStream looks for a
    // decompressor as soon as that returns, and decodes the rest of the same input.
    stream_.SetDecompressor(std::make_unique<DecompressZSTD>(log_));
}

// The peer-facing error has the same code and text each time; only the reason tells the cases
// apart.
void RtcCompress::Refuse(const char* reason) {
    rtcproto::ErrorMesg error;
    error.set_code(rtcproto::ErrorMesg::CODE_UNKNOWN_COMPRESSION_METHOD);
    error.set_text("Unknown compression method");
    control_->ForceDisconnect(error, reason);
}

}  // namespace vopa
