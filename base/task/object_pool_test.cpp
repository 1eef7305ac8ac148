/*
 * Checks who owns an object at each stage of ObjectPool's life, using a fixture whose factory
 * numbers objects from 1 and whose deleter notes each number before freeing the object. Tests
 * compare `made` and `deleted` to tell a reused object from a new one and a returned object from a
 * destroyed one. Both functions capture the fixture, so pools and handles must end before it does.
 */
#include "base/task/object_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace vopa {
namespace {

struct Pooled {
    explicit Pooled(int id) : id(id) {}
    int id;
};

class ObjectPoolTest : public ::testing::Test {
protected:
    ObjectPool<Pooled> MakePool() {
        return ObjectPool<Pooled>([this] { return std::make_unique<Pooled>(++made); },
                                  [this](Pooled* object) {
                                      deleted.push_back(object->id);
                                      delete object;
                                  });
    }

    int made = 0;
    std::vector<int> deleted;
};

TEST_F(ObjectPoolTest, WithoutFactoryOrIdleObjectAcquireGivesNothing) {
    ObjectPool<Pooled> pool;
    EXPECT_FALSE(pool.Acquire());
}

TEST_F(ObjectPoolTest, ReusesMostRecentlyReturnedFirst) {
    auto pool = MakePool();
    {
        auto first = pool.Acquire();
        auto second = pool.Acquire();
        EXPECT_EQ(first->id, 1);
        EXPECT_EQ(second->id, 2);
        // Returning object 1 by hand fixes the order. Left to scope exit, locals go in reverse, so
        // object 1 would be returned last and the next Acquire would give 1 instead of 2.
        first.reset();
    }  // second goes back last
    EXPECT_EQ(pool.IdleCount(), 2u);
    EXPECT_EQ(pool.Acquire()->id, 2);
    EXPECT_EQ(made, 2);
}

TEST_F(ObjectPoolTest, MovedHandleLeavesSourceEmpty) {
    auto pool = MakePool();
    auto source = pool.Acquire();
    auto target = std::move(source);
    EXPECT_FALSE(source);
    EXPECT_EQ(target->id, 1);
}

TEST_F(ObjectPoolTest, HandleOutlivingItsPoolDeletesItsObject) {
    // The optional lets the test end the pool's life while `loaned` is still in scope.
    std::optional<ObjectPool<Pooled>> pool(MakePool());
    auto idle = pool->Acquire();
    auto loaned = pool->Acquire();
    idle.reset();
    pool.reset();
    EXPECT_EQ(deleted, std::vector<int>{1});  // the idle one; the loaned one is untouched
    loaned.reset();
    EXPECT_EQ(deleted, (std::vector<int>{1, 2}));
}

TEST_F(ObjectPoolTest, AnAdoptedObjectIsKeptOnceGivenBack) {
    auto pool = MakePool();
    auto adopted = pool.Adopt(std::make_unique<Pooled>(7));
    EXPECT_EQ(adopted->id, 7);
    adopted.reset();
    EXPECT_EQ(pool.Acquire()->id, 7);
    // The factory never ran, so the 7 acquired above is the adopted object itself.
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(pool.Adopt(nullptr));
}

TEST_F(ObjectPoolTest, ADestroyedObjectIsDeletedAndNotGivenBack) {
    auto pool = MakePool();
    auto handle = pool.Acquire();
    handle.Destroy();
    EXPECT_FALSE(handle);
    EXPECT_EQ(deleted, std::vector<int>{1});
    EXPECT_EQ(pool.IdleCount(), 0u);
}

}  // namespace
}  // namespace vopa
