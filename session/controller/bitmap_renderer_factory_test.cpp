#include "session/controller/bitmap_renderer_factory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/log_component.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "base/testing/temp_settings_folders.h"
#include "contacts/preference_keys.h"
#include "contacts/preferences.h"
#include "media/allocated_memory_backed_frame.h"
#include "media/testing/allocated_buffer.h"
#include "media/testing/plane_samples.h"
#include "ui/display/render/opengl_renderer.h"
#include "ui/display/render/opengl_texture_pool.h"
#include "ui/display/render/software_renderer.h"

namespace vopa {
namespace {

using Kind = BitmapRendererFactory::Kind;

// Texture pools that keep their storages in process memory and remember
// what they were given.
class TexturePools {
public:
    // The maker and its pools refer back to this object, so it has to outlive the factories that
    // use them.
    BitmapRendererFactory::TexturePoolMaker Maker() {
        return [this](const std::shared_ptr<LogComponent>&) {
            ++made_;
            return std::make_unique<Pool>(*this);
        };
    }
    void RefuseFormat(PixelFormat format) { refused_ = format; }

    int made() const { return made_; }
    const std::vector<BitmapBuffer>& held() const { return held_; }
    const std::vector<std::shared_ptr<BitmapStorageInterface>>& storages() const { return storages_; }

private:
    class Pool : public TextureStoragePool {
    public:
        explicit Pool(TexturePools& pools) : pools_(pools) {}
        std::shared_ptr<BitmapStorageInterface> HoldFrame(const BitmapBuffer& frame) override {
            const PixelFormat format = frame.storage()->GetPixelFormat();
            // While no format has been refused, `refused_` is empty and equals no format, so every
            // frame is held.
            if (format == pools_.refused_) return nullptr;
            pools_.held_.push_back(frame);
            // The storage has the size of the frame's rectangle, not of its whole storage, and the
            // picture is not copied into it; tests that use these pools look at format, identity
            // and geometry only.
            pools_.storages_.push_back(
                AllocatedMemoryBackedFrame::Create(format, {frame.rect.width, frame.rect.height}, {}));
            return pools_.storages_.back();
        }

    private:
        TexturePools& pools_;
    };

    int made_ = 0;
    std::optional<PixelFormat> refused_;
    std::vector<BitmapBuffer> held_;
    std::vector<std::shared_ptr<BitmapStorageInterface>> storages_;
};

// A decoded frame of `format` with a patterned picture whose rectangle
// leaves a margin of the storage out.
BitmapBuffer DecodedFrame(PixelFormat format, Rect rect = {2, 4, 60, 30}) {
    // The default rectangle gives a storage of 68 x 36 (2 + 60 + 6 by 4 + 30 + 2), so the picture
    // starts off the origin and ends before the right and bottom edges. Code that ignored the
    // rectangle would show up in sizes and pixels.
    BitmapBuffer frame = testing::AllocatedBuffer(format, {rect.x + rect.width + 6, rect.y + rect.height + 2});
    testing::FillPattern(*frame.storage());
    frame.rect = rect;
    // A scale other than 1 lets tests tell a scale that is carried over, as with OpenGL, from one
    // that is reset, as in software.
    frame.scale = 2.0f;
    return frame;
}

ColorSpaceInfo ColorSpaceWith(int32_t matrix, int32_t range) {
    ColorSpaceInfo info;
    info.Matrix = matrix;
    info.Range = range;
    return info;
}

struct Delivered {
    BitmapBuffer source;
    BitmapBuffer renderable;
};

// Member order matters: the log component comes from `logger_`, and the runner is built on
// `clock_`, so each is declared after what it needs.
class BitmapRendererFactoryTest : public ::testing::Test {
protected:
    BitmapRendererFactoryTest() { logger_->SetSinks({sink_}); }

    std::unique_ptr<BitmapRendererFactory> MakeFactory(bool withPools) {
        BitmapRendererFactory::TexturePoolMaker maker;
        // Without pools the maker stays an empty function, which makes the factory fall back to
        // software whatever the preference says.
        if (withPools) maker = pools_.Maker();
        auto factory = std::make_unique<BitmapRendererFactory>(log_, &runner_, preferences_, std::move(maker));
        // Connected before the factory is handed out, so no delivery can be missed. The buffers
        // are kept in `delivered_`, where they can be examined even after the factory is gone.
        factory->FrameReady.connect(
            [this](const BitmapBuffer& source, const BitmapBuffer& renderable) { delivered_.push_back({source, renderable}); });
        return factory;
    }

    void UseSoftware() { preferences_.SetDword(preference_keys::kShouldUseSoftwareRenderer, 1); }

    testing::TempSettingsFolders folders_;
    Preferences preferences_;
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log_ = logger_->GetComponent("rdc", {{"session", "3"}});
    testing::ManualClock clock_;
    testing::ManualThreadRunner runner_{clock_};
    TexturePools pools_;
    std::vector<Delivered> delivered_;
};

TEST_F(BitmapRendererFactoryTest, TheKindFollowsThePreferenceAndStays) {
    EXPECT_EQ(MakeFactory(true)->RendererKind(), Kind::kOpenGL);
    UseSoftware();
    const auto software = MakeFactory(true);
    EXPECT_EQ(software->RendererKind(), Kind::kSoftware);
    // The preference is turned back while the factory lives; the kind was fixed at construction
    // and must not follow it.
    preferences_.SetDword(preference_keys::kShouldUseSoftwareRenderer, 0);
    EXPECT_EQ(software->RendererKind(), Kind::kSoftware);
    // Software chosen by preference is not worth a log entry, unlike the fallback for missing
    // pools in the next test.
    EXPECT_TRUE(sink_->entries().empty());
}

TEST_F(BitmapRendererFactoryTest, WithoutTexturePoolsItRendersInSoftwareAndSaysSoOnce) {
    const auto factory = MakeFactory(false);
    EXPECT_EQ(factory->RendererKind(), Kind::kSoftware);
    factory->OnFrame(DecodedFrame(PixelFormat::kI420));
    runner_.RunPending();
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(delivered_[0].renderable.storage()->GetPixelFormat(), PixelFormat::k32BitRGBA);
    const auto entries = sink_->entries();
    // The one entry is about the missing pools; converting and delivering a frame adds none. It
    // carries the session tag of the parent log component.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].component, "brf");
    EXPECT_EQ(entries[0].tags, (LogTags{{"session", "3"}}));
}

TEST_F(BitmapRendererFactoryTest, OpenGLFramesGoIntoATextureStorageHoldingTheSource) {
    const auto factory = MakeFactory(true);
    BitmapBuffer frame = DecodedFrame(PixelFormat::kI420);
    frame.colorspace = ColorSpaceWith(1, 2);
    factory->OnFrame(frame);
    factory->OnFrame(DecodedFrame(PixelFormat::kI444));
    // Both frames have been handed in, but the pool is made during delivery, so nothing exists
    // until the runner runs.
    EXPECT_EQ(pools_.made(), 0) << "frames reach the pool only on the runner's thread";
    runner_.RunPending();

    // Two frames share one pool, although their pixel formats differ.
    EXPECT_EQ(pools_.made(), 1);
    ASSERT_EQ(pools_.held().size(), 2u);
    // The pool gets the decoded storage itself with its rectangle, not a copy.
    EXPECT_EQ(pools_.held()[0].storage(), frame.storage());
    EXPECT_EQ(pools_.held()[0].rect, frame.rect);
    ASSERT_EQ(delivered_.size(), 2u);
    const Delivered& first = delivered_[0];
    EXPECT_EQ(first.source.storage(), frame.storage());
    EXPECT_EQ(first.renderable.storage(), pools_.storages()[0]);
    // The source rectangle {2, 4, 60, 30} moves to the origin, because the pooled storage holds
    // just that part of the picture.
    EXPECT_EQ(first.renderable.rect, (Rect{0, 0, 60, 30}));
    EXPECT_EQ(first.renderable.scale, 2.0f);
    ASSERT_TRUE(first.renderable.colorspace.has_value());
    EXPECT_EQ(first.renderable.colorspace->Matrix, 1);
    EXPECT_EQ(first.renderable.colorspace->Range, 2);
    EXPECT_EQ(delivered_[1].renderable.storage()->GetPixelFormat(), PixelFormat::kI444);
}

TEST_F(BitmapRendererFactoryTest, AFrameThePoolCannotHoldIsNotDelivered) {
    const auto factory = MakeFactory(true);
    pools_.RefuseFormat(PixelFormat::kNV12);
    factory->OnFrame(DecodedFrame(PixelFormat::kNV12));
    // The second frame shows that a refusal drops only the frame concerned and leaves the factory
    // working.
    factory->OnFrame(DecodedFrame(PixelFormat::kI420));
    runner_.RunPending();
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(delivered_[0].source.storage()->GetPixelFormat(), PixelFormat::kI420);
}

TEST_F(BitmapRendererFactoryTest, AFrameOnItsWayWhenTheFactoryGoesIsDropped) {
    // OpenGL comes first because the software preference, once set, stays set for the rest of the
    // test.
    for (const bool software : {false, true}) {
        if (software) UseSoftware();
        auto factory = MakeFactory(true);
        factory->OnFrame(DecodedFrame(PixelFormat::kI420));
        // Destroyed between OnFrame and the runner's turn, while the delivery is still queued.
        factory.reset();
        runner_.RunPending();
        EXPECT_TRUE(delivered_.empty());
        // With OpenGL this shows that the queued delivery did not even begin, since it would have
        // made the pool.
        EXPECT_EQ(pools_.made(), 0);
    }
}

TEST_F(BitmapRendererFactoryTest, AFrameMediaCannotConvertIsDroppedWithOneWarning) {
    UseSoftware();
    const auto factory = MakeFactory(true);
    factory->OnFrame(DecodedFrame(PixelFormat::kI44412bit));
    factory->OnFrame(DecodedFrame(PixelFormat::kI44412bit));
    // A buffer without storage has no pixel format to report; it is dropped without a warning of
    // its own.
    factory->OnFrame(BitmapBuffer());
    runner_.RunPending();
    EXPECT_TRUE(delivered_.empty());
    // Three frames lead to one text: the second frame repeats a format already warned about, and
    // the empty one is silent.
    EXPECT_EQ(sink_->texts(), std::vector<std::string>{"Frames of pixel format 20 cannot be drawn in software"});
}

TEST_F(BitmapRendererFactoryTest, WithOpenGLPoolsFramesGoIntoPendingTextures) {
    const auto factory = std::make_unique<BitmapRendererFactory>(log_, &runner_, preferences_,
                                                                 BitmapRendererFactory::OpenGLTexturePools());
    ASSERT_EQ(factory->RendererKind(), Kind::kOpenGL);
    std::vector<BitmapBuffer> renderables;
    factory->FrameReady.connect([&](const BitmapBuffer&, const BitmapBuffer& renderable) { renderables.push_back(renderable); });
    factory->OnFrame(DecodedFrame(PixelFormat::kI420));
    runner_.RunPending();
    ASSERT_EQ(renderables.size(), 1u);
    auto* pooled = dynamic_cast<OpenGLTexturePool::PoolStorage*>(renderables[0].storage().get());
    ASSERT_NE(pooled, nullptr);
    // The test sets up no OpenGL context, so it checks that the frame waits as pending textures
    // instead of looking at drawn pixels.
    EXPECT_TRUE(pooled->textures().HasPending());
    // The size is that of the frame's rectangle, not the 68 x 36 of the decoded storage.
    EXPECT_EQ(pooled->GetSize(), (Size{60, 30}));
    const auto renderer = factory->CreateRenderer(log_);
    EXPECT_NE(dynamic_cast<OpenGLRenderer*>(renderer.get()), nullptr);
}

TEST_F(BitmapRendererFactoryTest, MakesTheRendererOfItsKind) {
    UseSoftware();
    // The factory is a temporary that is gone after this statement; the renderer is owned by the
    // caller.
    const auto renderer = MakeFactory(true)->CreateRenderer(log_);
    EXPECT_NE(dynamic_cast<SoftwareRenderer*>(renderer.get()), nullptr);
}

// Runs the conversion test once for each source format listed at the end.
class SoftwareConversion : public BitmapRendererFactoryTest, public ::testing::WithParamInterface<PixelFormat> {};

TEST_P(SoftwareConversion, GivesA32BitFrameOfTheSourceRectangleAsMediaConvertsIt) {
    UseSoftware();
    const auto factory = MakeFactory(true);
    BitmapBuffer frame = DecodedFrame(GetParam());
    frame.colorspace = ColorSpaceWith(1, 1);
    factory->OnFrame(frame);
    runner_.RunPending();
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(pools_.made(), 0);
    const BitmapBuffer& converted = delivered_[0].renderable;
    // In software the listener gets the converted frame as the source too, not the decoded one.
    EXPECT_EQ(delivered_[0].source.storage(), converted.storage());
    ASSERT_NE(converted.storage(), nullptr);
    EXPECT_EQ(converted.storage()->GetPixelFormat(), PixelFormat::k32BitRGBA);
    EXPECT_EQ(converted.storage()->GetSize(), (Size{60, 30}));
    EXPECT_EQ(converted.rect, (Rect{0, 0, 60, 30}));
    // The decoded frame came with scale 2; the converted one starts again at 1.
    EXPECT_EQ(converted.scale, 1.0f);
    ASSERT_TRUE(converted.colorspace.has_value());
    EXPECT_EQ(converted.colorspace->Matrix, 1);

    // Media's conversion of the whole storage, read at the frame's rectangle.
    BitmapBuffer wholeSource(frame.storage());
    // Both conversions need the same colour space, or their pixels could differ for that reason
    // alone.
    wholeSource.colorspace = frame.colorspace;
    BitmapBuffer expected = testing::AllocatedBuffer(PixelFormat::k32BitRGBA, frame.storage()->GetSize());
    expected.CopyFrom(wholeSource);
    const ARGB8Buffer& want = *expected.storage()->GetARGB8();
    const ARGB8Buffer& got = *converted.storage()->GetARGB8();
    for (int y = 0; y < 30; ++y) {
        // Skips the margin at 4 bytes a pixel: with the rectangle at {2, 4}, row 0 of the result
        // is compared with row 4 of the whole picture, from byte 8 on. Each buffer uses its own
        // stride, and only the 240 bytes of picture are compared, so row padding plays no part.
        const uint8_t* wantRow = want.Data() + (y + frame.rect.y) * want.Stride() + frame.rect.x * 4;
        ASSERT_EQ(std::memcmp(got.Data() + y * got.Stride(), wantRow, 60 * 4), 0) << "row " << y;
    }
    // Two blank pictures would also match row by row; finding a sample that differs from opaque
    // black rules that out.
    EXPECT_FALSE(testing::FirstMismatch(*converted.storage(), {0, 0, 60, 30}, {{0, 0, 0, 255}}).empty())
        << "the picture is not all black";
}

INSTANTIATE_TEST_SUITE_P(SourceFormats, SoftwareConversion,
                         ::testing::Values(PixelFormat::kI420, PixelFormat::kNV12, PixelFormat::k32BitBGRA));

}  // namespace
}  // namespace vopa
