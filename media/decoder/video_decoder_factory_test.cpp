// The decoder factory as the xrtc engine asks it: formats, decoders by
// name, frames handed back as native buffers, and a call between two
// engines whose VP8 video reaches our decoder.
#include "media/decoder/video_decoder_factory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "api/video/encoded_image.h"
#include "base/logging/logger.h"
#include "base/signals/signal_connection.h"
#include "base/testing/capture_sink.h"
#include "media/decoder/decoder_test_support.h"
#include "media/decoder/rtc_video_decoder_xrtc_wrapper.h"
#include "media/pooled_storage_factory.h"
#include "media/testing/reference_streams.h"
#include "peer/xrtc/native_video_frame_buffer_wrapper.h"
#include "peer/xrtc/video_track_source.h"
#include "platform/testing/xrtc_media.h"
#include "platform/testing/xrtc_peer.h"
#include "platform/testing/xrtc_vp8.h"
#include "platform/xrtc/video_decoder.h"
#include "platform/xrtc/video_frame.h"
#include "session/control/rtc_control.h"

namespace vopa {
namespace {

using platform::testing::XrtcHandle;
using Native = xrtc::NativeVideoFrameBufferWrapper<BitmapBuffer>;

// Holds a factory together with the engine's own view of it, so a test can ask either side. The
// factory starts without storages or control, and tests that need them set them before creating a
// decoder. Log output goes to a capture sink, and the destructor checks that no XRTC object
// outlives the test.
class VideoDecoderFactoryTest : public ::testing::Test {
protected:
    VideoDecoderFactoryTest() {
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
        XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_WARNING);
    }
    ~VideoDecoderFactoryTest() override {
        // The engine's view refers to the factory's handle, so it goes first. Both must be gone
        // before the count, or their own objects would be counted as left over.
        library.reset();
        factory.reset();
        EXPECT_EQ(XRTC_Object_GetLiveCount(), 0);
    }

    std::vector<std::string> FactoryLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : sink->entries()) {
            // Exact match on the component, so lines logged by the decoders under their own
            // components do not disturb the expected lists.
            if (entry.component == "rtc.denc_f") lines.push_back(entry.text);
        }
        return lines;
    }

    // A VP8 key frame of 641 x 361 from vpxenc, with vpxdec's pixels.
    static const testing::ReferenceStream& Stream() {
        // Made once and shared. The tests feed frames[0] and compare against the whole of pixels,
        // so the stream must hold exactly one frame.
        static const testing::ReferenceStream stream =
            testing::MakeReferenceStream({641, 361, "420jpeg", PixelFormat::kI420, 1, 1, 1, 1}, "vpxenc",
                                         {"--codec=vp8", "--good", "--cpu-used=16"});
        return stream;
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<PooledStorageFactory> storages = std::make_shared<PooledStorageFactory>();
    std::shared_ptr<RtcControl> control = std::make_shared<RtcControl>(logger->GetComponent("session"), "c1");
    // Members initialise in declaration order: this needs the logger above it, and the library
    // member below calls get() on this one. Moving either would use an empty pointer.
    std::unique_ptr<VideoDecoderFactory> factory =
        std::make_unique<VideoDecoderFactory>(logger->GetComponent("pc"), nullptr);
    // The engine's view of the factory, as a peer-connection factory holds it.
    std::unique_ptr<webrtc::VideoDecoderFactory> library = platform::xrtc::MakeProgramVideoDecoderFactory(
        rtc::scoped_refptr<XRTC_VopaVideoDecoderFactoryOpaque>(factory->get()));
};

TEST_F(VideoDecoderFactoryTest, ListsAV1ThenVP8WithoutParametersEveryTime) {
    // Asking twice shows that the registry is filled once; a second fill would list four formats.
    for (int ask = 0; ask < 2; ++ask) {
        const std::vector<webrtc::SdpVideoFormat> formats = library->GetSupportedFormats();
        ASSERT_EQ(formats.size(), 2u);
        EXPECT_EQ(formats[0].name, "AV1");
        EXPECT_EQ(formats[1].name, "VP8");
        EXPECT_TRUE(formats[0].parameters.empty());
        EXPECT_TRUE(formats[1].parameters.empty());
    }
    using Entry = VideoDecoderFactory::SupportedCodec;
    // The fields are codec, rank and implementation. AV1 has rank 1 and so is not the preferred
    // codec, yet it still leads the formats because no H265 or H264 entry comes before it.
    EXPECT_EQ(factory->entries(), (std::vector<Entry>{{5, 1, "vopa.dav1d"}, {1, 1, "vopa.vpx.vp8"}}));
}

TEST_F(VideoDecoderFactoryTest, FormatRequestFillsOnlyTheGivenPlaces) {
    const std::vector<void*> slots = [&] {
        XRTC_SdpVideoFormatOpaque* places[2] = {nullptr, nullptr};
        // The array has two places but the call announces one, so the second must stay null
        // although two formats exist.
        factory->get()->onGetSupportedFormats.Invoke(1, places);
        return std::vector<void*>{places[0], places[1]};
    }();
    ASSERT_NE(slots[0], nullptr);
    EXPECT_EQ(slots[1], nullptr);
    // Nothing else here owns the raw handle, so this wrapper has to end it for the fixture's live
    // count to come back to zero.
    xrtc::SdpVideoFormat first(static_cast<XRTC_SdpVideoFormatOpaque*>(slots[0]), false);
    EXPECT_EQ(first.GetName().GetData(), "AV1");
}

TEST_F(VideoDecoderFactoryTest, DecodersByNameIgnoringCase) {
    factory->storageFactory = storages;
    // Lower case on purpose: the name lookup must still find VP8.
    std::unique_ptr<webrtc::VideoDecoder> vp8 = library->CreateVideoDecoder(webrtc::SdpVideoFormat("vp8"));
    ASSERT_NE(vp8, nullptr);
    EXPECT_EQ(vp8->GetDecoderInfo().implementation_name, "vopa.vpx.vp8");
    std::unique_ptr<webrtc::VideoDecoder> av1 = library->CreateVideoDecoder(webrtc::SdpVideoFormat("AV1"));
    ASSERT_NE(av1, nullptr);
    EXPECT_EQ(av1->GetDecoderInfo().implementation_name, "vopa.dav1d");
    EXPECT_EQ(FactoryLines(), (std::vector<std::string>{"Created decoder: vopa.vpx.vp8", "Created decoder: vopa.dav1d"}));

    // A fresh sink drops the two "Created decoder" lines, so the lists below hold only what the
    // refused requests log.
    sink = std::make_shared<testing::CaptureSink>();
    logger->SetSinks({sink});
    // H264 is a known codec without an entry and is refused silently, whereas XVID is no known
    // name and leaves a line.
    EXPECT_EQ(factory->CreateDecoder(xrtc::SdpVideoFormat::Create("H264")), nullptr);
    EXPECT_EQ(FactoryLines(), std::vector<std::string>{});
    EXPECT_EQ(factory->CreateDecoder(xrtc::SdpVideoFormat::Create("XVID")), nullptr);
    EXPECT_EQ(FactoryLines(), std::vector<std::string>{"Invalid codec: XVID"});
}

TEST_F(VideoDecoderFactoryTest, NoDecoderWithoutStorages) {
    // The fixture passes a null storage factory and this test leaves it so. The name is valid, so
    // the refusal comes from the storage check.
    EXPECT_EQ(factory->CreateDecoder(xrtc::SdpVideoFormat::Create("VP8")), nullptr);
    EXPECT_EQ(FactoryLines(), std::vector<std::string>{"No storage factory for a VP8 decoder"});
}

TEST_F(VideoDecoderFactoryTest, LibraryDrivesTheDecoderAndGetsNativeBuffersThatReturnTheirStorage) {
    ASSERT_EQ(Stream().error, "");
    // Has to come before the decoder is created, because the statistics take the control at that
    // moment.
    factory->SetControl(control);
    factory->storageFactory = storages;
    std::vector<TimeVal> published;
    signals::connection decodeTimes = control->OnDecodeTime.connect([&](TimeVal time) { published.push_back(time); });

    std::unique_ptr<webrtc::VideoDecoder> decoder = library->CreateVideoDecoder(webrtc::SdpVideoFormat("VP8"));
    ASSERT_NE(decoder, nullptr);
    testing::FrameRecorder recorder;
    decoder->RegisterDecodeCompleteCallback(&recorder);
    webrtc::VideoDecoder::Settings settings;
    settings.set_codec_type(webrtc::kVideoCodecVP8);
    ASSERT_TRUE(decoder->Configure(settings));

    webrtc::EncodedImage image;
    image.SetEncodedData(webrtc::EncodedImageBuffer::Create(reinterpret_cast<const uint8_t*>(Stream().frames[0].data()),
                                                            Stream().frames[0].size()));
    // These two times must come out on the decoded frame unchanged; the checks further down look
    // for the same 90000 and 123456.
    image.SetTimestamp(90000);
    image.ntp_time_ms_ = 123456;
    image._frameType = webrtc::VideoFrameType::kVideoFrameKey;
    image.SetColorSpace(webrtc::ColorSpace(webrtc::ColorSpace::PrimaryID::kBT709, webrtc::ColorSpace::TransferID::kBT709,
                                           webrtc::ColorSpace::MatrixID::kBT709, webrtc::ColorSpace::RangeID::kLimited));
    EXPECT_EQ(decoder->Decode(image, false, 0), 0);
    // There is no wait between Decode and this check, so the frame has to be delivered before
    // Decode returns.
    ASSERT_EQ(recorder.frames.size(), 1u);
    // One decoded frame publishes one decode time on the control.
    EXPECT_EQ(published.size(), 1u);
    EXPECT_GE(recorder.decodeTimes.at(0), 0);

    webrtc::VideoFrame& frame = recorder.frames[0];
    EXPECT_EQ(frame.timestamp(), 90000u);
    EXPECT_EQ(frame.ntp_time_ms(), 123456);
    EXPECT_EQ(frame.width(), 641);
    EXPECT_EQ(frame.height(), 361);
    auto handle = platform::xrtc::Make<XRTC_VideoFrameBufferOpaque>(frame.video_frame_buffer());
    // Goes from the engine's buffer back to our bitmap. Null would mean that the engine holds some
    // other kind of buffer.
    std::shared_ptr<BitmapBuffer> picture = Native::FrameOf(handle.get());
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->colorspace.has_value());
    // The numbers are WebRTC's own enum values: kBT709 is 1 as a primary and kLimited is 1 as a
    // range.
    EXPECT_EQ(picture->colorspace->Primaries, 1);
    EXPECT_EQ(picture->colorspace->Range, 1);
    EXPECT_TRUE(testing::PackedPlanes(*picture) == Stream().pixels);

    // Only the engine's frame holds the storage now; dropping it returns the
    // storage to the pool, which lends it out again.
    const BitmapStorageInterface* pixels = picture->storage()->GetUnderlying();
    picture.reset();
    handle = nullptr;
    const auto kI420 = PixelFormat::kI420;
    // The frame still holds the first storage, so the pool has to lend a different one. That one
    // is a temporary and is given up at the end of the statement.
    EXPECT_NE(storages->Create(kI420, {641, 361}, {})->GetUnderlying(), pixels);
    // Drops the last holder. The same underlying storage coming back shows that it was reused and
    // not allocated again.
    recorder.frames.clear();
    EXPECT_EQ(storages->Create(kI420, {641, 361}, {})->GetUnderlying(), pixels);

    // The engine ends the decoder (OnWebrtcDone): the wrapper and its decoder go.
    EXPECT_EQ(decoder->Release(), 0);
    decoder.reset();
    // The slot writes to the local vector by reference, while the control belongs to the fixture
    // and lives longer, so the link is cut before the vector goes.
    decodeTimes.disconnect();
}

TEST_F(VideoDecoderFactoryTest, DecodeWithoutPictureHandsNothingBack) {
    factory->storageFactory = storages;
    std::unique_ptr<webrtc::VideoDecoder> decoder = library->CreateVideoDecoder(webrtc::SdpVideoFormat("VP8"));
    // Registered even though no frame is expected; without a callback an empty list would prove
    // nothing.
    testing::FrameRecorder recorder;
    decoder->RegisterDecodeCompleteCallback(&recorder);
    // Decoding before Configure fails.
    webrtc::EncodedImage image;
    image.SetEncodedData(webrtc::EncodedImageBuffer::Create(reinterpret_cast<const uint8_t*>(Stream().frames[0].data()),
                                                            Stream().frames[0].size()));
    EXPECT_NE(decoder->Decode(image, false, 0), 0);
    EXPECT_TRUE(recorder.frames.empty());
}

TEST(DecodedFrameRecordTest, IsTheLibrarysPacked148Bytes) {
    std::vector<uint8_t> info(sizeof(XRTC_VideoDecoder_DecodeInfo));
    // Gives neighbouring bytes different values: the pattern repeats only after 256 bytes, so a
    // field copied from the wrong offset shows up. Offset 114 holds 799 mod 256 = 31 and offset
    // 172 holds 1205 mod 256 = 181.
    for (size_t i = 0; i < info.size(); ++i) info[i] = static_cast<uint8_t>(i * 7 + 1);
    info[8] = 1;
    XRTC_VideoDecoder_DecodeInfo decoded;
    std::memcpy(&decoded, info.data(), info.size());
    // A made-up address, usable only because the record stores the pointer and nothing here
    // follows it.
    auto* frame = reinterpret_cast<XRTC_VideoFrameBufferOpaque*>(uintptr_t{0x1122334455667788});
    const XRTC_VideoFrame record = DecodedFrameRecord(decoded, frame, 0x0102030405060708, 0x1112131415161718);

    // Starts as zeros, and the copies below fill bytes 8-19, 34-107 and 124-147. The remaining
    // ranges 0-7, 20-33 and 108-123 must therefore be zero in the record too.
    std::vector<uint8_t> expected(148, 0);
    std::memcpy(&expected[8], &info[172], 4);
    std::memcpy(&expected[12], &info[114], 8);
    std::memcpy(&expected[34], &info[8], 74);
    // The buffer pointer and the last two arguments close the record: 3 * 8 bytes from offset 124
    // end at exactly 148.
    const uint64_t tail[] = {0x1122334455667788, 0x0102030405060708, 0x1112131415161718};
    std::memcpy(&expected[124], tail, sizeof tail);
    std::vector<uint8_t> actual(148);
    std::memcpy(actual.data(), &record, 148);
    EXPECT_EQ(actual, expected);
}

TEST(DecoderInfoRecordTest, NamesAreCutTo63Characters) {
    const XRTC_VideoDecoder_Info info = DecoderInfoRecord({std::string(70, 'n'), true});
    // Building a string from the field reads up to its terminator, so this checks the cut and the
    // terminator together: 70 characters in, 63 out.
    EXPECT_EQ(std::string(info.implementation_name), std::string(63, 'n'));
    EXPECT_EQ(info.is_hardware_accelerated, 1);
    EXPECT_EQ(std::string(DecoderInfoRecord({"vopa.dav1d", false}).implementation_name), "vopa.dav1d");
}

// A call between two engines: the sender's program VP8 encoder, our
// factory on the receiving side; the receiving sink gets our frames.
TEST_F(VideoDecoderFactoryTest, CallBetweenTwoEnginesDecodesTheSendersVideoWithOurDecoder) {
    factory->SetControl(control);
    factory->storageFactory = storages;
    std::vector<TimeVal> published;
    // Decode times arrive on a thread of the engine while the test runs on its own, so both sides
    // take this lock.
    std::mutex publishedLock;
    signals::connection decodeTimes = control->OnDecodeTime.connect([&](TimeVal time) {
        std::lock_guard lock(publishedLock);
        published.push_back(time);
    });
    platform::testing::Vp8CodecLog codecs;
    platform::testing::XrtcEvents events;
    {
        // The block ends the peers, tracks and engine factories before the closing checks. The
        // encoder factory is declared first, so it is destroyed last, after the engine factory
        // that was given its handle.
        platform::testing::Vp8EncoderFactory encoders(codecs);
        XrtcHandle<XRTC_PeerConnectionFactoryOpaque> sendingFactory(
            XRTC_PeerConnectionFactory_Create(nullptr, encoders.handle(), nullptr, nullptr, nullptr));
        // Our factory goes in the decoder place on this side only; the sending side gets the
        // encoder factory instead.
        XrtcHandle<XRTC_PeerConnectionFactoryOpaque> receivingFactory(
            XRTC_PeerConnectionFactory_Create(nullptr, nullptr, factory->get(), nullptr, nullptr));
        auto sender = std::make_unique<platform::testing::XrtcPeer>(sendingFactory.get(), events);
        auto receiver = std::make_unique<platform::testing::XrtcPeer>(receivingFactory.get(), events);

        XrtcHandle<XRTC_VideoTrackSourceOpaque> source(XRTC_VideoTrackSource_Create());
        XrtcHandle<XRTC_VideoTrackOpaque> video(
            XRTC_PeerConnectionFactory_CreateVideoTrack(sendingFactory.get(), "screen", source.get()));
        XrtcHandle<XRTC_MediaStreamTrackOpaque> track(XRTC_VideoTrack_To_MediaStreamTrack(video.get()));
        XRTC_RtpTransceiverInit init{};
        // Video flows one way, so only the receiver has to decode.
        init.direction = XRTC_DIRECTION_SEND_ONLY;
        std::strcpy(init.stream_id, "desktop");
        XRTC_ErrorOpaque* error = nullptr;
        XrtcHandle<XRTC_RtpTransceiverOpaque> transceiver(
            XRTC_PeerConnection_AddTransceiver(sender->connection(), track.get(), &init, &error));
        ASSERT_TRUE(transceiver) << platform::testing::XrtcErrorText(error);

        // The helper returns an error text, and an empty one means that the peers are connected.
        ASSERT_EQ(platform::testing::ConnectXrtcPeers(*sender, *receiver, events), "");
        XrtcHandle<XRTC_RtpTransceiverOpaque> remote = receiver->WaitForRemoteTrack("video");
        ASSERT_TRUE(remote);
        XrtcHandle<XRTC_RtpReceiverOpaque> rtpReceiver(XRTC_RtpTransceiver_GetReceiver(remote.get()));
        XrtcHandle<XRTC_MediaStreamTrackOpaque> remoteTrack(XRTC_RtpReceiver_GetTrack(rtpReceiver.get()));

        // Both are written on the thread that delivers frames, so they are touched through events
        // once the sink is attached.
        int64_t ours = 0;
        double luma = 0;
        auto videoSink = std::make_unique<xrtc::VideoSink>(xrtc::VideoSink::Create());
        videoSink->OnFrame([&](const XRTC_VideoFrame* frame) {
            const std::shared_ptr<BitmapBuffer> picture = Native::FrameOf(frame->buffer);
            // Frames that do not carry our bitmap with I420 planes are skipped, so the count
            // covers only pictures from our own decoder.
            if (!picture || !picture->storage() || !picture->storage()->GetI420()) return;
            const auto& planes = *picture->storage()->GetI420();
            // Samples one luma byte at the centre of the picture. For 320 x 240 with a stride of
            // 320 that is 160 + 320 * 120 = 38560.
            const double mean = planes.DataY()[picture->rect.width / 2 + planes.StrideY() * (picture->rect.height / 2)];
            // Recording through events lets the WaitUntil below see the new count and wake up.
            events.Record([&] {
                ++ours;
                luma = mean;
            });
        });
        xrtc::VideoTrackSource remoteSource(
            XRTC_VideoTrack_GetSource(XRTC_VideoTrack_From_MediaStreamTrack(remoteTrack.get())), false);
        EXPECT_FALSE(remoteSource.AddSink(*videoSink));
        {
            // Supplies frames for as long as it is in scope, so the wait for ten pictures must
            // happen inside this block.
            platform::testing::XrtcVideoPump pump(source.get(), 320, 240, 180);
            EXPECT_TRUE(events.WaitUntil([&] { return ours >= 10; }));
        }
        // VP8 is lossy, so the grey of 180 that was sent may come back up to 3 off.
        events.Access([&] { EXPECT_NEAR(luma, 180, 3); });
        // The sink goes before the peers, so its callback no longer runs when the locals it
        // captured by reference leave scope.
        videoSink.reset();
        sender.reset();
        receiver.reset();
    }
    decodeTimes.disconnect();
    std::lock_guard lock(publishedLock);
    // At least ten pictures reached the sink, and each was decoded first, so at least as many
    // decode times are expected.
    EXPECT_GE(published.size(), 10u);
    EXPECT_TRUE(sink->HasText("Created decoder: vopa.vpx.vp8"));
}

}  // namespace
}  // namespace vopa
