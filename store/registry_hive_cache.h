#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "store/registry_hive.h"

namespace vopa::platform {

// Which version of a hive file is on disk. Hive files are only ever replaced
// whole (a new file renamed over the old one), so a new version always has
// another inode, and the times and size guard against a reused one.
struct HiveFileVersion {
    unsigned long device = 0;
    unsigned long inode = 0;
    long long size = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;

    // None when the file cannot be looked at (missing, or an error).
    static std::optional<HiveFileVersion> Of(const std::string& path);
    friend bool operator==(const HiveFileVersion&, const HiveFileVersion&) = default;
};

// The parsed hives of this process, each kept with the file version it was
// read from, so that reading a value parses a hive file only when the file
// changed since. Safe to use from any thread.
class RegistryHiveCache {
public:
    static RegistryHiveCache& Instance();

    // The hive read from `version` of the file at `path`, if that is the one kept.
    std::shared_ptr<const RegistryHive> Find(const std::string& path, const HiveFileVersion& version) const;
    void Keep(const std::string& path, const HiveFileVersion& version, std::shared_ptr<const RegistryHive> hive);

private:
    struct KeptHive {
        HiveFileVersion version;
        std::shared_ptr<const RegistryHive> hive;
    };

    mutable std::mutex mutex_;
    std::map<std::string, KeptHive> hives_;  // by file path
};

}  // namespace vopa::platform
