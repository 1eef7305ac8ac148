/*
 * Checks that a factory which lists formats but returns null from CreateDecoder still yields a
 * working decoder once it is wrapped as the engine wraps it. The format list goes through the
 * factory directly and then through the wrapper, and the two sizes must agree.
 */
#include "peer/null_vopa_video_decoder_factory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/xrtc/video_decoder.h"

namespace vopa {
namespace {

TEST(NullVopaVideoDecoderFactoryTest, ListsTheLibrarysFormatsAndLeavesDecodingToIt) {
    {
        // The inner scope destroys the factory, the formats and the wrapper before the live object
        // count is read; still alive, they could be counted there.
        NullVopaVideoDecoderFactory factory;
        const std::vector<xrtc::SdpVideoFormat> formats = factory.GetSupportedFormats();
        EXPECT_EQ(static_cast<int32_t>(formats.size()), XRTC_VopaVideoDecoderFactory_GetNumBuiltInSupportedVideoFormats());
        std::vector<std::string> names;
        for (const auto& format : formats) names.push_back(format.GetName().GetData());
        EXPECT_NE(std::find(names.begin(), names.end(), "VP8"), names.end());

        // The engine asks it as a peer-connection factory would: its own
        // decoder serves the format.
        auto library = platform::xrtc::MakeProgramVideoDecoderFactory(
            rtc::scoped_refptr<XRTC_VopaVideoDecoderFactoryOpaque>(factory.get()));
        EXPECT_EQ(library->GetSupportedFormats().size(), formats.size());
        std::unique_ptr<webrtc::VideoDecoder> decoder = library->CreateVideoDecoder(webrtc::SdpVideoFormat("VP8"));
        ASSERT_NE(decoder, nullptr);
        EXPECT_NE(decoder->GetDecoderInfo().implementation_name, "vopa");
    }
    EXPECT_EQ(XRTC_Object_GetLiveCount(), 0);
}

}  // namespace
}  // namespace vopa
