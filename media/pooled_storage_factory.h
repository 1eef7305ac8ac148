#pragma once

#include <cstddef>
#include <memory>

#include "media/bitmap_storage_factory.h"

namespace vopa {

class StoragePool;

// The session's storage factory: lends storages from a pool of process-
// memory storages. A lent storage is never lent again until its last holder
// lets go; lending one from the pool allocates nothing.
class PooledStorageFactory final : public BitmapStorageFactory {
public:
    PooledStorageFactory();
    ~PooledStorageFactory() override;
    PooledStorageFactory(const PooledStorageFactory&) = delete;
    PooledStorageFactory& operator=(const PooledStorageFactory&) = delete;

    // An idle pooled storage whose format, size and alignment equal the
    // request, else a new one. A miss also drops the idle storages of other
    // requests: the stream has changed its format or size.
    std::shared_ptr<BitmapStorageInterface> Create(PixelFormat format, Size size, BitmapAlign align) override;

    // Storages in the pool, lent or idle.
    std::size_t PooledCount() const;

private:
    // Outlives the factory while storages are out on loan.
    std::shared_ptr<StoragePool> pool_;
};

}  // namespace vopa
