/*
 * Exercises lending from the outside: a test creates storages, drops or keeps its pointers, and
 * then judges reuse by comparing raw addresses and the pool's count. Where a storage must be idle,
 * its pointer is reset or the result of Create is discarded, which returns it at the end of the
 * statement.
 */
#include "media/pooled_storage_factory.h"

#include <gtest/gtest.h>

#include <memory>

namespace vopa {
namespace {

constexpr Size k720p{1280, 720};

TEST(PooledStorageFactoryTest, ReusesAStorageItsLastHolderLetGo) {
    PooledStorageFactory factory;
    auto first = factory.Create(PixelFormat::kI420, k720p, {32, 2});
    ASSERT_NE(first, nullptr);
    BitmapStorageInterface* const pixels = first.get();
    // A second holder, so that resetting the first pointer alone does not return the storage.
    auto second = first;
    first.reset();
    second.reset();
    const auto again = factory.Create(PixelFormat::kI420, k720p, {32, 2});
    EXPECT_EQ(again.get(), pixels);
    EXPECT_EQ(factory.PooledCount(), 1u);
}

TEST(PooledStorageFactoryTest, NeverLendsAStorageThatIsStillHeld) {
    PooledStorageFactory factory;
    const auto held = factory.Create(PixelFormat::kI420, k720p, {});
    const auto other = factory.Create(PixelFormat::kI420, k720p, {});
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other.get(), held.get());
    EXPECT_EQ(factory.PooledCount(), 2u);
}

TEST(PooledStorageFactoryTest, AStorageHeldOnlyWeaklyIsNotLentYet) {
    PooledStorageFactory factory;
    auto held = factory.Create(PixelFormat::kI444, {64, 64}, {});
    BitmapStorageInterface* const pixels = held.get();
    // A weak pointer keeps the control block alive, and that block sits in the slot's room;
    // lending the slot again now would overwrite it.
    const std::weak_ptr<BitmapStorageInterface> watcher = held;
    held.reset();
    EXPECT_NE(factory.Create(PixelFormat::kI444, {64, 64}, {}).get(), pixels);
}

TEST(PooledStorageFactoryTest, LendsOnlyStoragesOfTheSameFormatSizeAndAlignment) {
    PooledStorageFactory factory;
    // The temporary pointer dies with this statement, leaving the storage idle and open to a wrong
    // match.
    BitmapStorageInterface* pixels = factory.Create(PixelFormat::kI420, k720p, {}).get();
    const struct {
        PixelFormat format;
        Size size;
        BitmapAlign align;
    } others[] = {
        {PixelFormat::kI444, k720p, {}},
        {PixelFormat::kI420, {1280, 718}, {}},
        {PixelFormat::kI420, k720p, {64, 0}},
    };
    // Each request differs from the one before it, whose storage is idle by then. The pool creates
    // the new storage before it drops the idle one, so the two addresses cannot coincide by reuse.
    for (const auto& other : others) {
        const auto storage = factory.Create(other.format, other.size, other.align);
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->GetPixelFormat(), other.format);
        EXPECT_EQ(storage->GetSize(), other.size);
        EXPECT_NE(storage.get(), pixels);
        pixels = storage.get();
    }
}

TEST(PooledStorageFactoryTest, AMissDropsIdleStoragesOfOtherRequests) {
    PooledStorageFactory factory;
    // Stays lent through the whole test, so no miss may drop it.
    const auto heldSmall = factory.Create(PixelFormat::kI420, {320, 240}, {});
    // Idle at once; the count of 2 is this one and the held 320x240.
    factory.Create(PixelFormat::kI420, {640, 480}, {});
    EXPECT_EQ(factory.PooledCount(), 2u);
    factory.Create(PixelFormat::kI420, k720p, {});
    // The idle 640x480 storage went; the held 320x240 one stays.
    EXPECT_EQ(factory.PooledCount(), 2u);
    // The only 320x240 storage is on loan, so an equal request still has to get a new one.
    EXPECT_NE(factory.Create(PixelFormat::kI420, {320, 240}, {}), heldSmall);
}

TEST(PooledStorageFactoryTest, FormatsTheProcessMemoryFactoryCannotMakeGiveNone) {
    PooledStorageFactory factory;
    // A code that has a plane layout but no storage, followed by one outside the enum; neither may
    // leave a slot behind.
    EXPECT_EQ(factory.Create(PixelFormat::kI42012bit, k720p, {}), nullptr);
    EXPECT_EQ(factory.Create(static_cast<PixelFormat>(12), k720p, {}), nullptr);
    EXPECT_EQ(factory.PooledCount(), 0u);
}

TEST(PooledStorageFactoryTest, ALentStorageOutlivesTheFactory) {
    std::shared_ptr<BitmapStorageInterface> storage;
    {
        // The scope destroys the factory while the storage is out on loan.
        PooledStorageFactory factory;
        storage = factory.Create(PixelFormat::k32BitBGRA, {16, 16}, {});
    }
    ASSERT_NE(storage, nullptr);
    // Byte 1023 lies in the last of 16 rows of at least 64 bytes, so the write touches the far end
    // of the pixels.
    storage->GetARGB8()->Data()[16 * 16 * 4 - 1] = 1;
    EXPECT_EQ(storage->GetSize(), (Size{16, 16}));
}

}  // namespace
}  // namespace vopa
