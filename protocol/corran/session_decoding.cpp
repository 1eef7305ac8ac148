/*
 * Gives a session's media the storage and the decoder maker for its pictures, and copies codec,
 * name and rank of each decoder the peer's factory supports.
 */
#include "protocol/corran/session_decoding.h"

#include "media/decoder/session_vp8_decoder.h"
#include "peer/rtc_peer_interface.h"
#include "peer/video_decoder_factory_interface.h"
#include "session/control/rtc_session_media.h"

namespace vopa::corran {

void SetUpDecoding(RtcSessionMedia& media, const std::shared_ptr<BitmapStorageFactory>& storages) {
    media.SetStorageFactory(storages);
    media.SetDecoderMaker(&MakeSessionVP8Decoder);
}

std::optional<std::vector<LocalVideoDecoder>> LocalDecoders(RtcPeerInterface& peer) {
    VideoDecoderFactoryInterface* factory = peer.GetVideoDecoderFactory();
    // Kept apart from a factory that supports nothing, which gives an empty list.
    if (!factory) return std::nullopt;
    std::vector<LocalVideoDecoder> decoders;
    for (const auto& decoder : factory->SupportedDecoders()) decoders.push_back({decoder.codec, decoder.name, decoder.rank});
    return decoders;
}

}  // namespace vopa::corran
