/*
 * Answers the library's requests for decoders and supported formats through the factory's
 * CreateDecoder and GetSupportedFormats. A created decoder is handed over to the library, which
 * receives its raw handle.
 */
#include "peer/xrtc/vopa_video_decoder_factory_base.h"

#include <utility>

#include "peer/xrtc/vopa_video_encoder_factory_base.h"

namespace xrtc {

VopaVideoDecoderFactoryBase::VopaVideoDecoderFactoryBase() : Object(XRTC_VopaVideoDecoderFactory_Create(this), false) {
    // Runs after the base has created the handle, since Register does nothing on a null object.
    SetupCallbacks();
}

void VopaVideoDecoderFactoryBase::SetupCallbacks() {
    onCreateVideoDecoder_.Register(
        get(), &XRTC_AddCallback_VopaVideoDecoderFactory_OnCreateVideoDecoder, false,
        std::function<void(XRTC_SdpVideoFormatOpaque*, XRTC_VopaVideoDecoderOpaque**)>(
            [this](XRTC_SdpVideoFormatOpaque* format, XRTC_VopaVideoDecoderOpaque** decoder) {
                *decoder = nullptr;
                // The format is borrowed from the library, so the wrapper adds a reference of its
                // own.
                std::unique_ptr<VopaVideoDecoderBase> created = CreateDecoder(SdpVideoFormat(format, true));
                if (!created) return;
                *decoder = created->get();
                // Must come after the handle is read, as the move leaves `created` empty.
                VopaVideoDecoderBase::HandOver(std::move(created));
            }));
    onGetSupportedFormats_.Register(get(), &XRTC_AddCallback_VopaVideoDecoderFactory_OnGetSupportedFormats, false,
                                    std::function<void(int32_t, XRTC_SdpVideoFormatOpaque**)>(
                                        [this](int32_t capacity, XRTC_SdpVideoFormatOpaque** formats) {
                                            MoveFormats(GetSupportedFormats(), capacity, formats);
                                        }));
}

std::vector<SdpVideoFormat> VopaVideoDecoderFactoryBase::BuiltInSupportedFormats() {
    const int32_t count = XRTC_VopaVideoDecoderFactory_GetNumBuiltInSupportedVideoFormats();
    std::vector<XRTC_SdpVideoFormatOpaque*> handles(count > 0 ? static_cast<size_t>(count) : 0, nullptr);
    const int32_t filled = XRTC_VopaVideoDecoderFactory_GetBuiltInSupportedVideoFormats(count, handles.data());
    std::vector<SdpVideoFormat> formats;
    // Bounded by both numbers: with count 3, a `filled` of 2 gives 2 formats and a `filled` of 5
    // gives 3.
    for (int32_t i = 0; i < filled && i < count; ++i) formats.emplace_back(handles[i], false);
    return formats;
}

}  // namespace xrtc
