#pragma once

#include <memory>

#include "store/secure_storage.h"

namespace vopa {

// The secure storages of the records' secrets: the current location and
// the legacy one, both under the current user's hive.
struct ContactSecretStores {
    SecureStorage current;
    SecureStorage legacy;

    // Opening costs several reads of the hive, so the records of one user
    // configuration folder share a pair, opened for the first of them. A
    // pair whose keys could not both be opened is the caller's alone, and
    // the next call tries again.
    static std::shared_ptr<ContactSecretStores> ForCurrentUser();
};

}  // namespace vopa
