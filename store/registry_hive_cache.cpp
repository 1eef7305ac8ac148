/*
 * Shares loaded hives between callers, one per file path, for as long as the file's identity, size
 * and times match those recorded with Keep. A mutex guards the map.
 */
#include "store/registry_hive_cache.h"

#include <sys/stat.h>

namespace vopa::platform {
namespace {

// The LL factor makes the product 64-bit: 2 s and 5 ns give 2000000005.
long long Nanoseconds(const timespec& time) { return time.tv_sec * 1'000'000'000LL + time.tv_nsec; }

}  // namespace

std::optional<HiveFileVersion> HiveFileVersion::Of(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return HiveFileVersion{static_cast<unsigned long>(status.st_dev), static_cast<unsigned long>(status.st_ino),
                           static_cast<long long>(status.st_size), Nanoseconds(status.st_mtim),
                           Nanoseconds(status.st_ctim)};
}

RegistryHiveCache& RegistryHiveCache::Instance() {
    static RegistryHiveCache cache;
    return cache;
}

std::shared_ptr<const RegistryHive> RegistryHiveCache::Find(const std::string& path,
                                                            const HiveFileVersion& version) const {
    std::lock_guard lock(mutex_);
    const auto kept = hives_.find(path);
    // An outdated entry stays until Keep replaces it.
    if (kept == hives_.end() || !(kept->second.version == version)) return nullptr;
    // The caller shares ownership, so its hive outlives a later replacement.
    return kept->second.hive;
}

void RegistryHiveCache::Keep(const std::string& path, const HiveFileVersion& version,
                             std::shared_ptr<const RegistryHive> hive) {
    std::lock_guard lock(mutex_);
    hives_[path] = {version, std::move(hive)};
}

}  // namespace vopa::platform
