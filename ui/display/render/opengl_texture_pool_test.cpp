/*
 * Checks pooling, texture sizes, logging and frame lifetime against real texture storages. Reuse
 * is seen in two ways: by the address of the pooled object behind the wrapper, and by
 * storagesMade(), which counts creations and not requests. Most steps depend on when a wrapper is
 * released, since only then does its storage become idle.
 */
#include "ui/display/render/opengl_texture_pool.h"

#include <QOpenGLTexture>

#include <gtest/gtest.h>

#include "base/logging/log_component.h"
#include "base/testing/capture_sink.h"
#include "media/testing/allocated_buffer.h"

namespace vopa {
namespace {

constexpr Size k720p{1280, 720};
constexpr Size k1080p{1920, 1080};

class OpenGLTexturePoolTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so pool_ already has its log component when the
    // sink is attached.
    OpenGLTexturePoolTest() { logger_->SetSinks({sink_}); }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    OpenGLTexturePool pool_{logger_->GetComponent("brf", {{"session", "5"}})};
};

TEST_F(OpenGLTexturePoolTest, TheSameFormatAndSizeReuseOneStorage) {
    auto first = pool_.GetStorage(PixelFormat::kI420, k720p);
    ASSERT_NE(first, nullptr);
    OpenGLTextureBitmapStorage* const textures = &first->textures();
    EXPECT_EQ(first->GetSize(), k720p);
    EXPECT_EQ(first->GetPixelFormat(), PixelFormat::kI420);
    EXPECT_EQ(first->GetUnderlying(), first.get());
    EXPECT_EQ(first->GetI420(), nullptr) << "the pixels are not in process memory";
    first.reset();
    // The temporary wrapper dies at the end of each statement, which returns the storage in time
    // for the next pass.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(&pool_.GetStorage(PixelFormat::kI420, k720p)->textures(), textures);
    EXPECT_EQ(pool_.storagesMade(), 1);
}

TEST_F(OpenGLTexturePoolTest, ASizeChangeDestroysTheIdleStoragesOfTheOldSize) {
    auto a = pool_.GetStorage(PixelFormat::kI420, k720p);
    // Asked for while a is still held, so the pool has to make a second storage.
    auto b = pool_.GetStorage(PixelFormat::kI420, k720p);
    a.reset();
    b.reset();
    ASSERT_EQ(pool_.storagesMade(), 2);
    const auto bigger = pool_.GetStorage(PixelFormat::kI420, k1080p);
    EXPECT_EQ(pool_.storagesMade(), 3);
    // Both 720p storages went on the way: asking for that size again makes one.
    const auto back = pool_.GetStorage(PixelFormat::kI420, k720p);
    // The three made so far plus one; a surviving 720p storage would have left the count at 3.
    EXPECT_EQ(pool_.storagesMade(), 4);
}

TEST_F(OpenGLTexturePoolTest, ChromaTexturesRoundUp) {
    const auto odd = pool_.GetStorage(PixelFormat::kI420, {1921, 1081});
    ASSERT_NE(odd, nullptr);
    const auto& textures = odd->textures().textures();
    EXPECT_EQ(QSize(textures[0]->width(), textures[0]->height()), QSize(1921, 1081));
    // Half of 1921 by 1081, rounded up, is 961 by 541; rounding down would lose the last column
    // and row of chroma.
    for (int plane : {1, 2}) EXPECT_EQ(QSize(textures[plane]->width(), textures[plane]->height()), QSize(961, 541));
    const auto full = pool_.GetStorage(PixelFormat::kI44410bit, {33, 17});
    // With 4:4:4 the chroma planes keep the full width, so an odd 33 stays 33.
    EXPECT_EQ(full->textures().textures()[2]->width(), 33);
    EXPECT_EQ(full->textures().textures()[0]->format(), QOpenGLTexture::R16_UNorm);
}

TEST_F(OpenGLTexturePoolTest, AFrameItCannotHoldGetsNoStorageAndOneWarning) {
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(pool_.HoldFrame(testing::AllocatedBuffer(PixelFormat::kNV12, {64, 32})), nullptr);
    }
    // GetStorage itself returns null without logging, so the single entry expected below comes
    // from the three HoldFrame calls.
    EXPECT_EQ(pool_.GetStorage(PixelFormat::kAB30, {64, 32}), nullptr);
    const auto entries = sink_->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].component, "ogl_tp");
    EXPECT_EQ(entries[0].tags, (LogTags{{"session", "5"}}));
    EXPECT_EQ(entries[0].text, "No textures for frames of pixel format 15; the last picture stays");
}

TEST_F(OpenGLTexturePoolTest, AHeldFrameIsPendingUntilItsStorageGoesBack) {
    const BitmapBuffer frame = testing::AllocatedBuffer(PixelFormat::kI420, {64, 32});
    auto storage = pool_.HoldFrame(frame);
    ASSERT_NE(storage, nullptr);
    auto& textures = static_cast<OpenGLTexturePool::PoolStorage&>(*storage).textures();
    EXPECT_TRUE(textures.HasPending());
    // One reference is the test's frame, the other the pending copy.
    EXPECT_EQ(frame.storage().use_count(), 2);
    storage.reset();
    // Unshown, it keeps no decoded picture alive in the pool.
    EXPECT_EQ(frame.storage().use_count(), 1);
    // The reference outlives the wrapper because the storage now sits idle in the pool.
    EXPECT_FALSE(textures.HasPending());
    EXPECT_EQ(textures.uploads(), 0);
}

}  // namespace
}  // namespace vopa
