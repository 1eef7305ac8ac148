#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "store/registry_hive.h"
#include "store/registry_result.h"

namespace vopa::platform {

// The file that keeps one hive. Changes are made under an exclusive lock
// on "<file>.lock" (read, change, atomic replace), so processes that write
// at once never lose each other's values. A damaged file is logged and
// renamed to "<file>.corrupt-<UTC time>", never written over.
class RegistryHiveFile {
public:
    explicit RegistryHiveFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // The hive as stored; no file yet is an empty hive, and so is a damaged
    // file once set aside. Corrupt when a damaged file could not be set aside.
    // A file unchanged since this process last parsed it is not parsed again.
    RegistryResult Load(std::shared_ptr<const RegistryHive>* hive) const;

    // Loads the hive under the lock, applies `change`, and stores the result
    // when `change` returns Ok. Returns what `change` returned, or the
    // failure that stopped the update.
    RegistryResult Update(const std::function<RegistryResult(RegistryHive&)>& change) const;

private:
    RegistryResult LoadHoldingLock(RegistryHive* hive) const;
    bool SetAside(const std::string& fault) const;
    std::filesystem::path LockPath() const;

    std::filesystem::path path_;
};

}  // namespace vopa::platform
