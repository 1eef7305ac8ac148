#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/bitmap_storage_factory.h"
#include "media/decoder/rtc_video_decoder_interface.h"
#include "peer/video_decoder_factory_interface.h"
#include "session/control/rtc_control_extension.h"

namespace vopa {

class LogComponent;
class RtcControl;

// The rtcv2 connection's video decoder factory: the library asks it for the
// formats it decodes and for a decoder per received stream; the answers
// come from one decoder family per decoding library (AV1 through dav1d,
// VP8 through libvpx), each decoder wrapped for the library with its own
// decode-time statistics.
//
// The library calls in on threads of its own; the session sets the public
// fields and the control once, at its start, before decoders are made.
class VideoDecoderFactory : public VideoDecoderFactoryInterface, public RtcControlExtension {
public:
    using SupportedCodec = RtcVideoDecoderFactory::SupportedCodec;

    VideoDecoderFactory(const std::shared_ptr<LogComponent>& parentLog,
                        std::shared_ptr<BitmapStorageFactory> storageFactory);
    ~VideoDecoderFactory() override;

    // Only decoders created afterwards see the control.
    void SetControl(std::shared_ptr<RtcControl> control) override;
    void ApplySessionSettings(const SessionSettings& settings) override;

    // Fills the registry on the first call; later calls do nothing.
    void BuildSupportedFormats();
    std::vector<xrtc::SdpVideoFormat> GetSupportedFormats() override;
    std::unique_ptr<xrtc::VopaVideoDecoderBase> CreateDecoder(const xrtc::SdpVideoFormat& format) override;
    std::vector<SupportedDecoder> SupportedDecoders() override;

    const std::vector<SupportedCodec>& entries() const { return entries_; }

    // Decoders take their output storages from here; none are made while it
    // is empty.
    std::shared_ptr<BitmapStorageFactory> storageFactory;
    int32_t maxThreads = 8;
    bool serializeDecoding = false;

private:
    std::shared_ptr<RtcControl> control_;
    std::vector<std::unique_ptr<RtcVideoDecoderFactory>> families_;
    std::vector<xrtc::SdpVideoFormat> formats_;
    std::vector<SupportedCodec> entries_;
    const std::shared_ptr<LogComponent> log_;
};

}  // namespace vopa
