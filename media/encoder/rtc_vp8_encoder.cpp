/*
 * Encodes captured I420 pictures to VP8 and hands each result to the engine's callback. InitEncode
 * builds the libvpx configuration, the reusable image header and the output buffer; a callback
 * must also be registered before Encode accepts a frame. Encode then lets the control digest the
 * picture, applies its steering, points the image header at the picture's planes and runs libvpx.
 * The packets are gathered into one reference-counted buffer, which passes through this class's
 * own OnEncodedImage on its way out. Release undoes the set-up, and InitEncode begins with it, so
 * a failed start leaves an encoder that refuses frames.
 */
#include "media/encoder/rtc_vp8_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "api/make_ref_counted.h"
#include "base/logging/log.h"
#include "base/system/cpu_info.h"
#include "base/system/random_bytes.h"
#include "media/encoder/bitmap_video_frame_buffer.h"
#include "media/performance_counter.h"
#include "media/encoder/rtc_video_encoder_control.h"
#include "media/encoder/vp8_rate_tables.h"
#include "modules/video_coding/codecs/interface/common_constants.h"
#include "modules/video_coding/include/video_error_codes.h"

namespace vopa {
namespace {

// Ticks per second of the presentation times: a frame lasts 1500 ticks at 60 frames a second.
constexpr int kTimebase = 90000;
// Keeps picture ids to 15 bits, so 0x7fff + 1 wraps to 0.
constexpr int32_t kPictureIdMask = 0x7fff;
// The fraction-lost reports of the engine are 255ths of a packet.
constexpr float kLossScale = 255.0f;

uint32_t SystemRandom() {
    const std::vector<uint8_t> bytes = RandomBytes(4);
    uint32_t value = 0;
    for (const uint8_t byte : bytes) value = value << 8 | byte;
    return value;
}

const char* FrameTypeName(webrtc::VideoFrameType type) {
    switch (type) {
        case webrtc::VideoFrameType::kVideoFrameKey: return "Key";
        case webrtc::VideoFrameType::kVideoFrameDelta: return "Delta";
        default: return "Skip";
    }
}

// One raw I420 frame of the configured size: the encoded frame never needs more.
size_t RawFrameBytes(uint32_t width, uint32_t height) {
    // Chroma sides round up for odd sizes: 5x3 needs 15 + 2 * (3 * 2) = 27 bytes. Widening to
    // size_t before multiplying keeps large sizes from overflowing 32 bits.
    return size_t{width} * height + 2 * (size_t{(width + 1) / 2} * ((height + 1) / 2));
}

}  // namespace

// The encoded bytes handed to the engine. Reused for the next frame unless
// someone still holds it.
class RtcVP8Encoder::OutputBuffer : public webrtc::EncodedImageBufferInterface {
public:
    explicit OutputBuffer(size_t capacity) : bytes_(capacity) {}
    const uint8_t* data() const override { return bytes_.data(); }
    uint8_t* data() override { return bytes_.data(); }
    size_t size() const override { return bytes_.size(); }
    // Never shrinks, so size() is the room available and not the length of the frame. Growing may
    // move the bytes, which makes earlier data() pointers stale.
    void Grow(size_t capacity) { bytes_.resize(std::max(capacity, bytes_.size())); }
    // Given by the reference count.
    virtual bool HasOneRef() const = 0;

private:
    std::vector<uint8_t> bytes_;
};

RtcVP8Encoder::RtcVP8Encoder(const std::shared_ptr<LogComponent>& parentLog,
                             std::shared_ptr<RtcVideoEncoderControl> control, int32_t maxThreads)
    : RtcVP8Encoder(parentLog, std::move(control), maxThreads, std::make_unique<LibvpxVp8Codec>(), SystemRandom) {}

RtcVP8Encoder::RtcVP8Encoder(const std::shared_ptr<LogComponent>& parentLog,
                             std::shared_ptr<RtcVideoEncoderControl> control, int32_t maxThreads,
                             std::unique_ptr<Vp8Codec> codec, RandomSource random)
    : log_(parentLog->CreateChild("rtc_venc")),
      drectLog_(parentLog->CreateChild("rtc_venc_drect")),
      codec_(std::move(codec)),
      control_(std::move(control)),
      maxThreads_(maxThreads),
      random_(std::move(random)) {
    encoded_._frameType = webrtc::VideoFrameType::kVideoFrameDelta;
}

RtcVP8Encoder::~RtcVP8Encoder() { Release(); }

int32_t RtcVP8Encoder::RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback) {
    callback_ = callback;
    return WEBRTC_VIDEO_CODEC_OK;
}

// May be called repeatedly and before any set-up: InitEncode and the destructor both rely on that.
// Dropping `output_` gives up this class's reference alone, so a frame still held elsewhere keeps
// its bytes.
int32_t RtcVP8Encoder::Release() {
    if (raw_) {
        // Wrapping without memory still makes libvpx allocate a picture's worth.
        vpx_img_free(&*raw_);
        raw_.reset();
    }
    output_ = nullptr;
    encoded_.ClearEncodedData();
    codec_->Destroy();
    return WEBRTC_VIDEO_CODEC_OK;
}

int RtcVP8Encoder::InitEncode(const webrtc::VideoCodec* settings, const Settings&) {
    Release();
    if (!settings || settings->width == 0 || settings->height == 0) return WEBRTC_VIDEO_CODEC_ERROR;
    // A map emptied by a refined picture would hold back blocks of the new stream, so all of them
    // are made active again.
    control_->activeMap().Fill(1);

    const auto cores = static_cast<int32_t>(CPUInfo::CoreCount());
    const int32_t threads = std::min(maxThreads_, cores);
    VOPA_LOG_INFO(log_, "Using threads:{}, physical:{}, max:{}", threads, cores, maxThreads_);

    // Fills the whole structure, so it must come before the individual settings below.
    if (codec_->DefaultConfig(config_) != VPX_CODEC_OK) {
        VOPA_LOG_ERROR(log_, "Could not init vpx");
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    pictureId_ = random_() & kPictureIdMask;
    pts_ = 0;

    // At least one thread: a negative limit cast to unsigned would become a huge count.
    config_.g_threads = static_cast<unsigned>(std::max(threads, 1));
    config_.g_w = settings->width;
    config_.g_h = settings->height;
    config_.g_timebase = {1, kTimebase};
    config_.g_error_resilient = 1;
    config_.g_pass = VPX_RC_ONE_PASS;
    // With no lookahead libvpx returns a frame's packets right after its Encode call, which is
    // what GetEncodedPartitions counts on.
    config_.g_lag_in_frames = 0;
    config_.rc_dropframe_thresh = 0;
    config_.rc_resize_allowed = 0;
    config_.rc_end_usage = VPX_CBR;
    config_.rc_target_bitrate = settings->startBitrate;
    config_.rc_min_quantizer = static_cast<unsigned>(control_->MinQp(control_->bitrate()));
    config_.rc_max_quantizer = 63;
    config_.rc_undershoot_pct = 100;
    config_.rc_overshoot_pct = 0;
    // Buffer sizes are in milliseconds at the target rate: at 500 kbit/s, 1000 means 500 kbit, and
    // the buffer starts half full with 250 kbit.
    config_.rc_buf_sz = 1000;
    config_.rc_buf_initial_sz = 500;
    config_.rc_buf_optimal_sz = 600;
    // No key frames are placed by libvpx's own interval; after the first frame they come from
    // VPX_EFLAG_FORCE_KF in Encode.
    config_.kf_mode = VPX_KF_DISABLED;

    if (codec_->Init(config_) != VPX_CODEC_OK) {
        VOPA_LOG_ERROR(log_, "could not set enc config");
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    // These controls act on an initialised codec, so they follow Init. The token partition value
    // is an exponent: 3 gives eight partitions.
    codec_->Control(VP8E_SET_SCREEN_CONTENT_MODE, 1);
    codec_->Control(VP8E_SET_TOKEN_PARTITIONS, tokenPartitions_);
    codec_->Control(VP8E_SET_NOISE_SENSITIVITY, 0);
    codec_->Control(VP8E_SET_MAX_INTRA_BITRATE_PCT, 100);

    vpx_image_t image;
    // No memory: the planes are pointed at each frame's storage.
    vpx_img_wrap(&image, VPX_IMG_FMT_I420, config_.g_w, config_.g_h, 1, nullptr);
    raw_ = image;

    output_ = rtc::make_ref_counted<OutputBuffer>(RawFrameBytes(config_.g_w, config_.g_h));
    return WEBRTC_VIDEO_CODEC_OK;
}

// Runs before each frame is encoded, because the map, the quantizer floor and the speed can all
// have changed since the last one. A setting libvpx refuses is logged and encoding goes on.
void RtcVP8Encoder::ApplySteering(uint32_t kbps) {
    codec_->Control(VP8E_SET_CPUUSED, CpuUsedForBitrate(kbps));

    RtcVideoEncoderControl::ActiveMap& map = control_->activeMap();
    vpx_active_map_t active{map.data(), static_cast<unsigned>(map.rows()), static_cast<unsigned>(map.cols())};
    if (codec_->SetActiveMap(active) != VPX_CODEC_OK) VOPA_LOG_ERROR(log_, "Failed to set amap");

    config_.rc_max_quantizer = 63;
    // Sent with the whole configuration, so the target bitrate last stored by SetRates or
    // InitEncode goes along unchanged.
    config_.rc_min_quantizer = static_cast<unsigned>(control_->MinQp(kbps));
    if (codec_->SetConfig(config_) != VPX_CODEC_OK) VOPA_LOG_ERROR(log_, "could not set enc config qp");

    if (codec_->Control(VP8E_SET_STATIC_THRESHOLD, static_cast<int>(StaticThresholdForBitrate(kbps))) !=
        VPX_CODEC_OK) {
        VOPA_LOG_ERROR(log_, "could not set enc config static thresh");
    }
}

int32_t RtcVP8Encoder::Encode(const webrtc::VideoFrame& frame,
                              const std::vector<webrtc::VideoFrameType>* frameTypes) {
    encodeStart_ = PerformanceCounter();
    // Refused before anything changes: nothing to encode with or hand on to.
    if (!codec_->initialised() || !raw_ || !callback_) return WEBRTC_VIDEO_CODEC_ERROR;
    const BitmapBuffer* picture = BitmapVideoFrameBuffer::PictureOf(*frame.video_frame_buffer());
    if (!picture) return WEBRTC_VIDEO_CODEC_ERROR;
    // Holding the storage here keeps the planes alive while libvpx reads them in place.
    const std::shared_ptr<BitmapStorageInterface> storage = picture->storage();

    // Must precede ApplySteering, since this call brings up to date the active map that is passed
    // to libvpx there. A null storage is allowed here and refused below.
    control_->OnFrame(storage.get());
    const uint32_t kbps = control_->bitrate();
    ApplySteering(kbps);

    I420Buffer* planes = storage ? storage->GetI420() : nullptr;
    if (!storage || storage->GetPixelFormat() != PixelFormat::kI420 || !planes) {
        VOPA_LOG_ERROR(log_, "Bad pixel format - only 420 is supported!");
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    // libvpx reads the configured size from the planes; a smaller picture would be overread.
    const Size size = storage->GetSize();
    if (size.width != static_cast<int32_t>(config_.g_w) || size.height != static_cast<int32_t>(config_.g_h)) {
        VOPA_LOG_ERROR(log_, "Frame size {}x{} differs from the configured {}x{}", size.width, size.height,
                       config_.g_w, config_.g_h);
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    raw_->planes[VPX_PLANE_Y] = planes->DataY();
    raw_->planes[VPX_PLANE_U] = planes->DataU();
    raw_->planes[VPX_PLANE_V] = planes->DataV();
    raw_->stride[VPX_PLANE_Y] = static_cast<int>(planes->StrideY());
    raw_->stride[VPX_PLANE_U] = static_cast<int>(planes->StrideU());
    raw_->stride[VPX_PLANE_V] = static_cast<int>(planes->StrideV());

    // One key entry anywhere in the list is enough; a null list asks for nothing.
    const bool keyRequested =
        frameTypes && std::find(frameTypes->begin(), frameTypes->end(), webrtc::VideoFrameType::kVideoFrameKey) !=
                          frameTypes->end();
    const vpx_enc_frame_flags_t flags = keyRequested ? VPX_EFLAG_FORCE_KF : 0;
    // The control keeps the rate at 1..60 frames a second.
    const auto duration = static_cast<uint32_t>(kTimebase / control_->maxFps());

    const vpx_codec_err_t result = codec_->Encode(*raw_, pts_, duration, flags);
    if (result != VPX_CODEC_OK) {
        VOPA_LOG_ERROR(log_, "Could not encode frame: {}", static_cast<int>(result));
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    GetEncodedPartitions(frame);
    // Time moves on even when libvpx produced no bytes, because it accepted the frame and expects
    // the next time to be later. The error returns above leave it alone.
    pts_ += duration;
    return WEBRTC_VIDEO_CODEC_OK;
}

// Makes room for `extra` bytes behind the `length` already written and returns where they go. The
// pointer holds until the next call, which may replace or move the buffer.
uint8_t* RtcVP8Encoder::OutputSpace(size_t length, size_t extra) {
    if (!output_->HasOneRef()) {
        // The engine still holds the previous frame: never write under it.
        auto fresh = rtc::make_ref_counted<OutputBuffer>(output_->size());
        std::memcpy(fresh->data(), output_->data(), length);
        output_ = fresh;
    }
    output_->Grow(length + extra);
    return output_->data() + length;
}

void RtcVP8Encoder::GetEncodedPartitions(const webrtc::VideoFrame& frame) {
    size_t length = 0;
    partitions_.clear();
    encoded_._frameType = webrtc::VideoFrameType::kVideoFrameDelta;
    // The engine's image holds the buffer only while it is handed on.
    encoded_.ClearEncodedData();

    webrtc::CodecSpecificInfo info;
    info.codecType = webrtc::kVideoCodecVP8;
    vpx_codec_iter_t iterator = nullptr;
    while (const vpx_codec_cx_pkt_t* packet = codec_->NextPacket(iterator)) {
        if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
        const size_t size = packet->data.frame.sz;
        std::memcpy(OutputSpace(length, size), packet->data.frame.buf, size);
        // Offsets rather than pointers, as the buffer can still move while later partitions are
        // added.
        partitions_.push_back({length, size});
        length += size;
        // The flag marks a piece with more to follow. The last piece falls through, fills in the
        // frame's details and ends the loop.
        if (packet->data.frame.flags & VPX_FRAME_IS_FRAGMENT) continue;

        if (packet->data.frame.flags & VPX_FRAME_IS_KEY) encoded_._frameType = webrtc::VideoFrameType::kVideoFrameKey;
        webrtc::CodecSpecificInfoVP8& vp8 = info.codecSpecific.VP8;
        vp8.nonReference = (packet->data.frame.flags & VPX_FRAME_IS_DROPPABLE) != 0;
        vp8.temporalIdx = webrtc::kNoTemporalIdx;
        vp8.layerSync = false;
        vp8.keyIdx = webrtc::kNoKeyIdx;
        pictureId_ = (pictureId_ + 1) & kPictureIdMask;
        break;
    }
    encodeEnd_ = PerformanceCounter();
    if (length == 0) return;

    encoded_.SetEncodedData(output_);
    // The buffer is usually larger than the frame, so the image must be told the real length.
    encoded_.set_size(length);
    encoded_.SetTimestamp(frame.timestamp());
    encoded_.capture_time_ms_ = frame.render_time_ms();
    encoded_._encodedWidth = config_.g_w;
    encoded_._encodedHeight = config_.g_h;
    OnEncodedImage(encoded_, &info);
    // Without this the image would still count as a holder, and the next frame could not reuse the
    // buffer.
    encoded_.ClearEncodedData();
}

webrtc::EncodedImageCallback::Result RtcVP8Encoder::OnEncodedImage(const webrtc::EncodedImage& image,
                                                                  const webrtc::CodecSpecificInfo* info) {
    encodeEnd_ = PerformanceCounter();
    VOPA_LOG_TRACE(log_, "Encoded frame: time: {}ms, size:{}kb, type:{}, complete:{}",
                   TicksToMicroseconds(encodeEnd_ - encodeStart_) / 1000, image.size() / 1024,
                   FrameTypeName(image._frameType), "YES");
    // -1 stands for an unknown quantizer; it travels as -1 / 63.0, and the control records it
    // without judging refinement by it.
    int quantizer = -1;
    if (codec_->LastQuantizer(quantizer) != VPX_CODEC_OK) quantizer = -1;
    control_->OnEncodedFrame(image.size(), quantizer / 63.0);
    return callback_->OnEncodedImage(image, info);
}

int32_t RtcVP8Encoder::SetRates(uint32_t kbps, uint32_t fps) {
    VOPA_LOG_TRACE(log_, "Video: SetRates: {}kbit, {}fps, {}maxfps", kbps, fps, control_->maxFps());
    if (!codec_->initialised()) return WEBRTC_VIDEO_CODEC_ERROR;
    // libvpx aims below the rate, leaving room for the packets' overhead.
    config_.rc_target_bitrate = static_cast<unsigned>(kbps * 0.85);
    if (codec_->SetConfig(config_) != VPX_CODEC_OK) return WEBRTC_VIDEO_CODEC_ERROR;
    control_->SetTargetBitrate(kbps);
    return WEBRTC_VIDEO_CODEC_OK;
}

void RtcVP8Encoder::SetRates(const RateControlParameters& parameters) {
    SetRates(parameters.bitrate.get_sum_kbps(), static_cast<uint32_t>(std::lround(parameters.framerate_fps)));
}

int32_t RtcVP8Encoder::SetChannelParameters(uint32_t packetLoss, int64_t rttMs) {
    VOPA_LOG_TRACE(log_, "PacketLoss: {}, RTT: {}", packetLoss, rttMs);
    control_->OnPacketLoss(static_cast<float>(packetLoss / static_cast<double>(kLossScale)));
    control_->AddRttSample(rttMs);
    return WEBRTC_VIDEO_CODEC_OK;
}

void RtcVP8Encoder::OnPacketLossRateUpdate(float rate) {
    // Full loss gives 256 and is clamped to 255; 3 / 256 gives 3. The value waits here for
    // OnRttUpdate, which reuses the last one if no new report came between.
    pendingPacketLoss_ = static_cast<uint32_t>(std::clamp(std::lround(rate * 256.0f), 0L, 255L));
}

void RtcVP8Encoder::OnRttUpdate(int64_t rttMs) { SetChannelParameters(pendingPacketLoss_, rttMs); }

webrtc::VideoEncoder::EncoderInfo RtcVP8Encoder::GetEncoderInfo() const {
    EncoderInfo info;
    // Lets the engine pass BitmapVideoFrameBuffer frames through unconverted; Encode refuses other
    // kinds.
    info.supports_native_handle = true;
    info.implementation_name = "libvpx";
    info.has_trusted_rate_controller = false;
    info.is_hardware_accelerated = false;
    // Encode accepts just the configured size, so the engine is told not to scale by quality.
    info.scaling_settings = VideoEncoder::ScalingSettings::kOff;
    return info;
}

}  // namespace vopa
