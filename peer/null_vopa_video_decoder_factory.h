#pragma once

#include <memory>
#include <vector>

#include "peer/xrtc/vopa_video_decoder_factory_base.h"

namespace vopa {

// Lists the library's own decoder formats and leaves decoding to the
// library: a connection's factory until the server gives it another.
class NullVopaVideoDecoderFactory : public xrtc::VopaVideoDecoderFactoryBase {
public:
    std::unique_ptr<xrtc::VopaVideoDecoderBase> CreateDecoder(const xrtc::SdpVideoFormat&) override { return nullptr; }
    std::vector<xrtc::SdpVideoFormat> GetSupportedFormats() override { return BuiltInSupportedFormats(); }
};

}  // namespace vopa
