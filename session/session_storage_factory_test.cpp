/*
 * Checks when the session's storage pool lends a released storage again, when it drops one, and
 * what happens once the factory is gone. Callers get a wrapper, so the tests compare
 * GetUnderlying(), the storage inside, to see whether the same one came back. A parameterized test
 * then checks that the wrapper answers the format accessors as the storage inside does.
 */
#include "session/session_storage_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media/bitmap_storage_factory.h"

namespace vopa {
namespace {

constexpr Size k1080p{1920, 1080};
constexpr Size k720p{1280, 720};

class SessionStorageFactoryTest : public ::testing::Test {
protected:
    std::shared_ptr<BitmapStorageInterface> Make(Size size, BitmapAlign align = {}) {
        return factory_->Create(PixelFormat::kI420, size, align);
    }

    // GoogleTest makes a new fixture for each test, so each starts with a factory of its own.
    std::shared_ptr<PooledStorageFactory> factory_ = CreateSessionStorageFactory();
};

TEST_F(SessionStorageFactoryTest, LendsTheSameStorageAfterARelease) {
    auto first = Make(k1080p, {32, 2});
    ASSERT_NE(first, nullptr);
    // Noted while the storage is out, since the release empties `first`.
    BitmapStorageInterface* const backing = first->GetUnderlying();
    first.reset();
    const auto again = Make(k1080p, {32, 2});
    EXPECT_EQ(again->GetUnderlying(), backing);
}

TEST_F(SessionStorageFactoryTest, ANewSizeReusesAnIdleStorageOfThatSizeAndDropsTheOldOnes) {
    auto old1 = Make(k1080p);
    auto old2 = Make(k1080p);
    // Both 1080p storages are still out, so making this one cannot clear them.
    auto fresh = Make(k720p);
    BitmapStorageInterface* const freshBacking = fresh->GetUnderlying();
    // Frames of the old size that the renderer still held come back after the change.
    old1.reset();
    old2.reset();
    fresh.reset();
    // The temporary goes back at the end of this statement, so the storage is idle again for
    // `reused`.
    EXPECT_EQ(Make(k720p)->GetUnderlying(), freshBacking);
    // The next storage that has to be made clears the idle old-size ones:
    // only the two 720p storages in use stay.
    const auto reused = Make(k720p);
    // `reused` holds the one idle 720p storage, so this one has to be made: the pool of three
    // loses the two 1080p storages and gains one, which leaves 2.
    const auto made = Make(k720p);
    EXPECT_EQ(factory_->PooledCount(), 2u);
}

TEST_F(SessionStorageFactoryTest, AnotherAlignmentIsNotReused) {
    auto first = Make(k1080p, {32, 2});
    BitmapStorageInterface* const backing = first->GetUnderlying();
    first.reset();
    EXPECT_NE(Make(k1080p, {64, 2})->GetUnderlying(), backing);
}

TEST_F(SessionStorageFactoryTest, AStorageReleasedAfterTheFactoryIsGoneIsDeleted) {
    auto storage = Make(k720p);
    factory_.reset();
    // Still usable; its release frees it (the leak check would see it kept).
    storage->GetI420()->DataY()[0] = 16;
    EXPECT_EQ(storage->GetSize(), k720p);
    storage.reset();
}

TEST_F(SessionStorageFactoryTest, AnUnknownFormatGivesNoStorageFromEitherFactory) {
    // A value that neither factory knows; the refusal must also leave no entry in the pool.
    const auto unknown = static_cast<PixelFormat>(12);
    EXPECT_EQ(factory_->Create(unknown, k720p, {}), nullptr);
    EXPECT_EQ(factory_->PooledCount(), 0u);
    EXPECT_EQ(CPUMemoryBitmapStorageFactory().Create(unknown, k720p, {}), nullptr);
}

// FormatAccessor::accessor counts positions in this list, so changing its order means renumbering
// the rows. As void* the differently typed pointers of two storages can be compared in one step.
std::vector<void*> AllAccessors(BitmapStorageInterface& storage) {
    return {storage.GetI420(),  storage.GetI42010bit(), storage.GetI42012bit(), storage.GetI444(), storage.GetI44410bit(),
            storage.GetI44412bit(), storage.GetARGB8(), storage.GetNV12(), storage.GetAB30()};
}

struct FormatAccessor {
    PixelFormat format;
    int accessor;  // its place in AllAccessors
};

class LentStorageAccessors : public ::testing::TestWithParam<FormatAccessor> {};

TEST_P(LentStorageAccessors, AnswerAsTheStorageInside) {
    const auto factory = CreateSessionStorageFactory();
    const auto [format, own] = GetParam();
    const auto lent = factory->Create(format, {64, 32}, {});
    ASSERT_NE(lent, nullptr);
    BitmapStorageInterface* const inside = lent->GetUnderlying();
    EXPECT_EQ(inside->GetUnderlying(), inside);
    EXPECT_EQ(lent->GetPixelFormat(), format);
    EXPECT_EQ(lent->GetSize(), (Size{64, 32}));
    const auto answers = AllAccessors(*lent);
    EXPECT_EQ(answers, AllAccessors(*inside));
    for (int accessor = 0; accessor < static_cast<int>(answers.size()); ++accessor) {
        // Exactly one accessor may answer: for kNV12 that is place 7, and the other eight must
        // give null.
        EXPECT_EQ(answers[accessor] != nullptr, accessor == own) << "accessor " << accessor;
    }
}

// Both 32-bit formats answer through place 6, GetARGB8. Place 2, GetI42012bit, has no row, so it
// is expected to be null throughout.
INSTANTIATE_TEST_SUITE_P(EveryStoredFormat, LentStorageAccessors,
                         ::testing::Values(FormatAccessor{PixelFormat::k32BitRGBA, 6},
                                           FormatAccessor{PixelFormat::k32BitBGRA, 6},
                                           FormatAccessor{PixelFormat::kI420, 0}, FormatAccessor{PixelFormat::kNV12, 7},
                                           FormatAccessor{PixelFormat::kI444, 3},
                                           FormatAccessor{PixelFormat::kI44410bit, 4},
                                           FormatAccessor{PixelFormat::kI42010bit, 1},
                                           FormatAccessor{PixelFormat::kI44412bit, 5},
                                           FormatAccessor{PixelFormat::kAB30, 8}));

}  // namespace
}  // namespace vopa
