#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "api/video_codecs/video_encoder.h"
#include "media/encoder/vp8_codec.h"
#include "modules/video_coding/include/video_codec_interface.h"

namespace vopa {

class LogComponent;
class RtcVideoEncoderControl;

// The VP8 encoder of the linked WebRTC's video engine: libvpx in one-pass
// real-time CBR with screen-content tuning, fed with captured I420 pictures
// (native BitmapVideoFrameBuffer frames) read in place, steered by the
// encoder control (frame rate, bitrate, quantizer floor, active map). Each
// encoded frame passes its own callback (trace, quantizer, statistics)
// before it reaches the one the engine registered.
//
// All calls come from the engine's encoding thread, one at a time.
class RtcVP8Encoder : public webrtc::VideoEncoder, public webrtc::EncodedImageCallback {
public:
    using RandomSource = std::function<uint32_t()>;
    // One piece of the encoded frame: the first partition, then the token partitions.
    struct Partition {
        size_t offset = 0;
        size_t length = 0;
        friend bool operator==(const Partition&, const Partition&) = default;
    };
    static constexpr int32_t kTokenPartitions = 3;  // 2^3 = eight token partitions

    RtcVP8Encoder(const std::shared_ptr<LogComponent>& parentLog, std::shared_ptr<RtcVideoEncoderControl> control,
                  int32_t maxThreads);
    // With the libvpx calls and the source of the first picture id given.
    RtcVP8Encoder(const std::shared_ptr<LogComponent>& parentLog, std::shared_ptr<RtcVideoEncoderControl> control,
                  int32_t maxThreads, std::unique_ptr<Vp8Codec> codec, RandomSource random);
    ~RtcVP8Encoder() override;
    RtcVP8Encoder(const RtcVP8Encoder&) = delete;
    RtcVP8Encoder& operator=(const RtcVP8Encoder&) = delete;

    // webrtc::VideoEncoder
    int InitEncode(const webrtc::VideoCodec* settings, const Settings& engine) override;
    int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback) override;
    int32_t Release() override;
    int32_t Encode(const webrtc::VideoFrame& frame, const std::vector<webrtc::VideoFrameType>* frameTypes) override;
    void SetRates(const RateControlParameters& parameters) override;
    // The engine reports loss and round-trip time one after the other; the
    // pair reaches SetChannelParameters when the time arrives.
    void OnPacketLossRateUpdate(float rate) override;
    void OnRttUpdate(int64_t rttMs) override;
    EncoderInfo GetEncoderInfo() const override;

    // Rate and channel reports in the units of the encoder's tables:
    // kbit/s, and the fraction lost scaled to 0..255.
    int32_t SetRates(uint32_t kbps, uint32_t fps);
    int32_t SetChannelParameters(uint32_t packetLoss, int64_t rttMs);

    // webrtc::EncodedImageCallback: the encoder's own step for each frame.
    Result OnEncodedImage(const webrtc::EncodedImage& image, const webrtc::CodecSpecificInfo* info) override;

    const vpx_codec_enc_cfg_t& config() const { return config_; }
    // The partitions of the last encoded frame, in stream order.
    const std::vector<Partition>& partitions() const { return partitions_; }
    // The 15-bit picture id the next encoded frame gets.
    int64_t pictureId() const { return pictureId_; }

private:
    class OutputBuffer;

    void ApplySteering(uint32_t kbps);
    void GetEncodedPartitions(const webrtc::VideoFrame& frame);
    uint8_t* OutputSpace(size_t length, size_t extra);

    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<LogComponent> drectLog_;
    webrtc::EncodedImageCallback* callback_ = nullptr;
    const std::unique_ptr<Vp8Codec> codec_;
    vpx_codec_enc_cfg_t config_{};
    std::optional<vpx_image_t> raw_;
    webrtc::EncodedImage encoded_;
    rtc::scoped_refptr<OutputBuffer> output_;
    std::vector<Partition> partitions_;
    std::shared_ptr<RtcVideoEncoderControl> control_;
    int64_t encodeStart_ = 0;
    int64_t encodeEnd_ = 0;
    const int32_t maxThreads_;
    int64_t pictureId_ = 0;
    int64_t pts_ = 0;
    const int32_t tokenPartitions_ = kTokenPartitions;
    uint32_t pendingPacketLoss_ = 0;
    const RandomSource random_;
};

}  // namespace vopa
