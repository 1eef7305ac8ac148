/*
 * Forwards four library events to the virtual methods of a selector. The report of the current
 * encoder returns nothing; the bitrate, resolution and broken-encoder events each write a format
 * handle through the pointer the library passes, before the callback returns.
 */
#include "peer/xrtc/vopa_video_encoder_selector_base.h"

#include <functional>

namespace xrtc {

VopaVideoEncoderSelectorBase::VopaVideoEncoderSelectorBase()
    : Object(XRTC_VopaVideoEncoderSelector_Create(this), false) {
    using Answer = XRTC_SdpVideoFormatOpaque**;
    // The functions capture `this` and call pure virtual methods, so none may fire before the
    // derived object is fully built.
    onCurrentEncoder_.Register(get(), &XRTC_AddCallback_VopaVideoEncoderSelector_OnCurrentEncoder, false,
                               std::function<void(XRTC_SdpVideoFormatOpaque*)>([this](XRTC_SdpVideoFormatOpaque* format) {
                                   // `true` makes the wrapper take a reference of its own, so its
                                   // release at the end of the call leaves the library's intact.
                                   OnCurrentEncoder(SdpVideoFormat(format, true));
                               }));
    // The registrations are ours; an answer's reference passes to the library.
    onAvailableBitrate_.Register(get(), &XRTC_AddCallback_VopaVideoEncoderSelector_OnAvailableBitrate, false,
                                 std::function<void(int64_t, Answer)>([this](int64_t bitrate, Answer answer) {
                                     *answer = OnAvailableBitrate(bitrate).TakeHandle();
                                 }));
    onResolutionChange_.Register(get(), &XRTC_AddCallback_VopaVideoEncoderSelector_OnResolutionChange, false,
                                 std::function<void(int32_t, int32_t, Answer)>(
                                     [this](int32_t width, int32_t height, Answer answer) {
                                         *answer = OnResolutionChange(width, height).TakeHandle();
                                     }));
    onEncoderBroken_.Register(get(), &XRTC_AddCallback_VopaVideoEncoderSelector_OnEncoderBroken, false,
                              std::function<void(Answer)>([this](Answer answer) { *answer = OnEncoderBroken().TakeHandle(); }));
}

}  // namespace xrtc
