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
    // the next call tries again. While a Snapshot lives on this thread, its
    // pair.
    static std::shared_ptr<ContactSecretStores> ForCurrentUser();

    // The hive both storages are read from: the one a Snapshot of this pair
    // holds on this thread, else the hive as it is now; null when none can
    // be read.
    std::shared_ptr<const platform::RegistryHive> LoadHive() const;

    // While it lives, records read on this thread see the hive of `stores`
    // as it was when it was made, so that a whole list of records is read
    // with one look at the file, and their secrets are unprotected with one
    // look up of the key. Writes go to the file as ever.
    class Snapshot {
    public:
        explicit Snapshot(std::shared_ptr<ContactSecretStores> stores);
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;
        ~Snapshot();

    private:
        friend struct ContactSecretStores;

        const std::shared_ptr<ContactSecretStores> stores_;
        const std::shared_ptr<const platform::RegistryHive> hive_;
        // Both storages are protected with one key.
        const platform::DataProtection::KeyHold keyHold_;
        Snapshot* const outer_;
    };
};

}  // namespace vopa
