/*
 * Answers the library's requests by calling the virtual methods of the program's factory. An
 * encoder made on request goes out as a raw handle and then owns itself through its done callback,
 * while formats are moved one by one into places the library provides. The static query runs the
 * other way and wraps the library's own formats.
 */
#include "peer/xrtc/vopa_video_encoder_factory_base.h"

#include <utility>

namespace xrtc {

void VopaVideoEncoderBase::HandOver(std::unique_ptr<VopaVideoEncoderBase> encoder) {
    VopaVideoEncoderBase* raw = encoder.get();
    auto owner = std::make_shared<std::unique_ptr<VopaVideoEncoderBase>>(std::move(encoder));
    // The encoder stores the callback that deletes it, so nothing else has to hold it. The
    // shared_ptr is needed because std::function takes only copyable callables, which a captured
    // unique_ptr rules out.
    raw->onWebrtcDone_.Register(raw->get(), &XRTC_AddCallback_VopaVideoEncoder_OnWebrtcDone, false,
                                std::function<void()>([owner] { owner->reset(); }));
}

void MoveFormats(std::vector<SdpVideoFormat> formats, int32_t capacity, XRTC_SdpVideoFormatOpaque** places) {
    // A negative capacity counts as zero instead of turning into a huge size_t. With 3 formats and
    // capacity 2, two places are filled and the third format goes with the vector.
    const size_t count = capacity > 0 ? std::min(formats.size(), static_cast<size_t>(capacity)) : 0;
    for (size_t i = 0; i < count; ++i) places[i] = formats[i].TakeHandle();
}

VopaVideoEncoderFactoryBase::VopaVideoEncoderFactoryBase() : Object(XRTC_VopaVideoEncoderFactory_Create(this), false) {
    onCreateVideoEncoder_.Register(
        get(), &XRTC_AddCallback_VopaVideoEncoderFactory_OnCreateVideoEncoder, false,
        std::function<void(XRTC_SdpVideoFormatOpaque*, XRTC_VopaVideoEncoderOpaque**)>(
            [this](XRTC_SdpVideoFormatOpaque* format, XRTC_VopaVideoEncoderOpaque** encoder) {
                std::unique_ptr<VopaVideoEncoderBase> created = CreateEncoder(SdpVideoFormat(format, true));
                *encoder = created ? created->get() : nullptr;
                // The handle is written out first, since `created` is null after the move.
                if (created) VopaVideoEncoderBase::HandOver(std::move(created));
            }));
    onGetSupportedFormats_.Register(
        get(), &XRTC_AddCallback_VopaVideoEncoderFactory_OnGetSupportedFormats, false,
        std::function<void(int32_t, XRTC_SdpVideoFormatOpaque**)>(
            [this](int32_t capacity, XRTC_SdpVideoFormatOpaque** formats) {
                MoveFormats(GetSupportedFormats(), capacity, formats);
            }));
}

std::vector<SdpVideoFormat> VopaVideoEncoderFactoryBase::BuiltInSupportedFormats() {
    const int32_t count = XRTC_VopaVideoEncoderFactory_GetNumBuiltInSupportedVideoFormats();
    std::vector<XRTC_SdpVideoFormatOpaque*> handles(count > 0 ? static_cast<size_t>(count) : 0, nullptr);
    const int32_t filled = XRTC_VopaVideoEncoderFactory_GetBuiltInSupportedVideoFormats(count, handles.data());
    std::vector<SdpVideoFormat> formats;
    // Stops at the smaller number, so slots the second call left null are not wrapped.
    for (int32_t i = 0; i < filled && i < count; ++i) formats.emplace_back(handles[i], false);
    return formats;
}

}  // namespace xrtc
