/*
 * Makes a separate factory for each call; nothing is shared here.
 */
#include "session/session_storage_factory.h"

namespace vopa {

std::shared_ptr<PooledStorageFactory> CreateSessionStorageFactory() { return std::make_shared<PooledStorageFactory>(); }

}  // namespace vopa
