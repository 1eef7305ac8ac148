/*
 * Routes the library's decoder events to the virtual operations and ties a handed-over decoder's
 * life to the library's done event.
 */
#include "peer/xrtc/vopa_video_decoder.h"

#include <utility>

namespace xrtc {

void VopaVideoDecoderBase::SetupCallbacks() {
    // The false means that the library does not keep the registration, so releasing ours is enough
    // to end it.
    configure_.Register(get(), &XRTC_AddCallback_VopaVideoDecoder_Configure, false,
                        std::function<void(const XRTC_VideoDecoder_Settings*, bool*)>(
                            [this](const XRTC_VideoDecoder_Settings* settings, bool* ready) {
                                const bool configured = Configure(settings);
                                if (ready) *ready = configured;
                            }));
    decode_.Register(get(), &XRTC_AddCallback_VopaVideoDecoder_Decode, false,
                     std::function<void(const XRTC_VideoDecoder_DecodeInfo*, XRTC_Video_ErrorCode*)>(
                         [this](const XRTC_VideoDecoder_DecodeInfo* info, XRTC_Video_ErrorCode* result) {
                             const int32_t code = Decode(info);
                             if (result) *result = code;
                         }));
    release_.Register(get(), &XRTC_AddCallback_VopaVideoDecoder_Release, false,
                      std::function<void()>([this] { Release(); }));
}

void VopaVideoDecoderBase::HandOver(std::unique_ptr<VopaVideoDecoderBase> decoder) {
    // Read before the move below empties `decoder`.
    VopaVideoDecoderBase* raw = decoder.get();
    // std::function needs a copyable callable, which a unique_ptr capture would prevent, hence the
    // shared holder.
    auto owner = std::make_shared<std::unique_ptr<VopaVideoDecoderBase>>(std::move(decoder));
    // This deletes the decoder, and its callback members, from inside their own call; the
    // trampoline's shared copy keeps the running function alive.
    raw->SetOnWebrtcDone([owner] { owner->reset(); });
}

}  // namespace xrtc
