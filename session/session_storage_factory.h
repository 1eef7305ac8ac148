#pragma once

#include <memory>

#include "media/pooled_storage_factory.h"

namespace vopa {

// The factory every session hands its protocol client: storages in process
// memory, lent again once their last frame lets go, so that a stream of one
// format and size allocates no pixel memory once it runs.
std::shared_ptr<PooledStorageFactory> CreateSessionStorageFactory();

}  // namespace vopa
