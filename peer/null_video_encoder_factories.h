#pragma once

#include <memory>
#include <vector>

#include "peer/xrtc/vopa_video_encoder_factory_base.h"

namespace vopa {

// Offers no video encoders at all: the server gives one to every rtcv2
// connection, which sends no video of its own.
class NullVideoEncoderFactory : public xrtc::VopaVideoEncoderFactoryBase {
public:
    std::unique_ptr<xrtc::VopaVideoEncoderBase> CreateEncoder(const xrtc::SdpVideoFormat&) override { return nullptr; }
    std::vector<xrtc::SdpVideoFormat> GetSupportedFormats() override { return {}; }
};

// Lists the library's own encoder formats and leaves encoding to the
// library: a connection's factory until the server gives it another.
class NullVopaVideoEncoderFactory : public xrtc::VopaVideoEncoderFactoryBase {
public:
    std::unique_ptr<xrtc::VopaVideoEncoderBase> CreateEncoder(const xrtc::SdpVideoFormat&) override { return nullptr; }
    std::vector<xrtc::SdpVideoFormat> GetSupportedFormats() override { return BuiltInSupportedFormats(); }
};

}  // namespace vopa
