#include "protocol/corran/session_decoding.h"

#include "media/decoder/rtc_video_decoder_control.h"
#include "media/decoder/rtc_vp8_decoder.h"
#include "media/decoder/video_decoder_factory.h"
#include "peer/rtc_peer_interface.h"
#include "session/control/rtc_session_media.h"

namespace vopa::corran {

void SetUpDecoding(RtcSessionMedia& media, const std::shared_ptr<BitmapStorageFactory>& storages) {
    media.SetStorageFactory(storages);
    media.SetDecoderFactoryAttacher(&AttachToSession);
    media.SetDecoderMaker([](const std::shared_ptr<LogComponent>& log, const std::shared_ptr<RtcControl>& control,
                             const std::shared_ptr<BitmapStorageFactory>& factory,
                             std::optional<int32_t> threadLimit) {
        auto stats = std::make_shared<RtcVideoDecoderControl>(log);
        stats->SetControl(control);
        auto decoder = std::make_unique<RtcVP8Decoder>(log, stats, factory);
        if (threadLimit) {
            decoder->serializeDecoding = true;
            decoder->maxThreads = *threadLimit;
        }
        return decoder;
    });
}

std::optional<std::vector<LocalVideoDecoder>> LocalDecoders(RtcPeerInterface& peer) {
    VideoDecoderFactory* factory = peer.GetVideoDecoderFactory();
    if (!factory) return std::nullopt;
    factory->BuildSupportedFormats();
    std::vector<LocalVideoDecoder> decoders;
    for (const auto& entry : factory->entries())
        decoders.push_back({static_cast<int32_t>(entry.codec), entry.implementation, entry.rank});
    return decoders;
}

}  // namespace vopa::corran
