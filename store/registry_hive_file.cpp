/*
 * Reads and changes one hive file. A plain read asks the process-wide cache first and parses the
 * file without a lock; only a damaged file makes it take the lock and go through the same locked
 * load that updates use. An update holds the lock from before its read until the new file has
 * replaced the old one, so nothing another process wrote in between is lost. A file that does not
 * exist counts as an empty hive, and a damaged one is renamed away before an empty hive takes its
 * place.
 */
#include "store/registry_hive_file.h"

#include <cerrno>
#include <ctime>
#include <string>
#include <system_error>

#include "base/logging/log.h"
#include "platform/exclusive_file_lock.h"
#include "platform/owner_only_file.h"
#include "store/registry_hive_cache.h"
#include "store/registry_hive_format.h"

namespace vopa::platform {
namespace {

const std::shared_ptr<LogComponent>& RegistryLog() {
    static const auto log = Logger::Instance()->GetComponent("registry");
    return log;
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    // The stamp takes 16 characters and a terminating null, so it fits with room to spare.
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Absent and Damaged can both end in an empty hive, but Failed must not: the file may hold good
// data that just could not be read this time.
enum class ReadOutcome { Parsed, Absent, Damaged, Failed };

// Sets `fault` only for Failed and Damaged, and in those two cases leaves `hive` as it was.
ReadOutcome ReadHive(const std::filesystem::path& path, RegistryHive* hive, std::string* fault) {
    std::string text;
    const int error = ReadWholeFile(path, &text);
    // Only ENOENT means there is no file. If another error, such as a denied read, counted as
    // empty too, the next update would replace the stored values with almost nothing.
    if (error == ENOENT) {
        *hive = RegistryHive();
        return ReadOutcome::Absent;
    }
    if (error != 0) {
        *fault = ErrorText(error);
        return ReadOutcome::Failed;
    }
    return ParseRegistryHive(text, hive, fault) ? ReadOutcome::Parsed : ReadOutcome::Damaged;
}

}  // namespace

RegistryHiveFile::RegistryHiveFile(std::filesystem::path path) : path_(std::move(path)) {}

RegistryResult RegistryHiveFile::Load(std::shared_ptr<const RegistryHive>* hive) const {
    const std::string path = path_.string();
    const std::optional<HiveFileVersion> version = HiveFileVersion::Of(path);
    // Without a version the file is still read below, but the result is not cached.
    if (version) {
        if (auto kept = RegistryHiveCache::Instance().Find(path, *version)) {
            *hive = std::move(kept);
            return RegistryResult::Ok;
        }
    }
    // Files are only ever replaced whole, so a plain read needs no lock.
    auto loaded = std::make_shared<RegistryHive>();
    std::string fault;
    switch (ReadHive(path_, loaded.get(), &fault)) {
        case ReadOutcome::Parsed:
            // Kept under the version seen before reading: if the file was
            // replaced meanwhile, the next read sees another version and parses again.
            if (version) RegistryHiveCache::Instance().Keep(path, *version, loaded);
            *hive = std::move(loaded);
            return RegistryResult::Ok;
        case ReadOutcome::Absent:
            *hive = std::move(loaded);
            return RegistryResult::Ok;
        case ReadOutcome::Failed:
            VOPA_LOG_ERROR(RegistryLog(), "Cannot read registry hive {}: {}", path_.string(), fault);
            return RegistryResult::IoError;
        case ReadOutcome::Damaged:
            break;
    }
    // Setting a file aside renames it, so it needs the lock. Without it, two processes that saw
    // the same damage could both rename, and the second would move away a good file written since.
    const ExclusiveFileLock lock(LockPath());
    if (lock.error() != 0) {
        VOPA_LOG_ERROR(RegistryLog(), "Registry hive {} is damaged ({}) and cannot be locked: {}", path_.string(),
                       fault, ErrorText(lock.error()));
        return RegistryResult::Corrupt;
    }
    // What this gives is not cached, so the next Load looks at the file again.
    const RegistryResult result = LoadHoldingLock(loaded.get());
    if (result == RegistryResult::Ok) *hive = std::move(loaded);
    return result;
}

// Works on its own copy read from disk, never on a cached hive, since other threads may be reading
// those. When `change` returns anything but Ok the copy is dropped and nothing is written.
RegistryResult RegistryHiveFile::Update(const std::function<RegistryResult(RegistryHive&)>& change) const {
    // The lock file lies in the same folder as the hive, so the folder has to exist before the
    // lock can be taken.
    if (const int error = EnsureOwnerOnlyFolder(path_.parent_path()); error != 0) {
        VOPA_LOG_ERROR(RegistryLog(), "Cannot make the folder of registry hive {}: {}", path_.string(),
                       ErrorText(error));
        return RegistryResult::IoError;
    }
    const ExclusiveFileLock lock(LockPath());
    if (lock.error() != 0) {
        VOPA_LOG_ERROR(RegistryLog(), "Cannot lock registry hive {}: {}", path_.string(), ErrorText(lock.error()));
        return RegistryResult::IoError;
    }
    RegistryHive hive;
    if (const auto loaded = LoadHoldingLock(&hive); loaded != RegistryResult::Ok) return loaded;
    const RegistryResult changed = change(hive);
    if (changed != RegistryResult::Ok) return changed;
    if (const int error = ReplaceFileAtomically(path_, SerializeRegistryHive(hive)); error != 0) {
        VOPA_LOG_ERROR(RegistryLog(), "Cannot write registry hive {}: {}", path_.string(), ErrorText(error));
        return RegistryResult::IoError;
    }
    return RegistryResult::Ok;
}

// The caller must hold the lock, because a damaged file is renamed here. A file that has gone
// missing by now gives an empty hive.
RegistryResult RegistryHiveFile::LoadHoldingLock(RegistryHive* hive) const {
    // Read again: another process may have replaced the file meanwhile.
    std::string fault;
    switch (ReadHive(path_, hive, &fault)) {
        case ReadOutcome::Parsed:
        case ReadOutcome::Absent:
            return RegistryResult::Ok;
        case ReadOutcome::Failed:
            VOPA_LOG_ERROR(RegistryLog(), "Cannot read registry hive {}: {}", path_.string(), fault);
            return RegistryResult::IoError;
        case ReadOutcome::Damaged:
            break;
    }
    if (!SetAside(fault)) return RegistryResult::Corrupt;
    *hive = RegistryHive();
    return RegistryResult::Ok;
}

// Tries the plain stamped name first, then "-1" up to "-99", since the stamp only counts whole
// seconds and two damaged files can share one. Any error but EEXIST ends the search, as another
// name would not help.
bool RegistryHiveFile::SetAside(const std::string& fault) const {
    const std::string stem = path_.string() + ".corrupt-" + UtcStamp();
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path target = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
        error = RenameWithoutReplacing(path_, target);
        if (error == 0) {
            VOPA_LOG_ERROR(RegistryLog(), "Registry hive {} is damaged ({}); kept as {}, starting empty",
                           path_.string(), fault, target.string());
            return true;
        }
        if (error != EEXIST) break;
    }
    VOPA_LOG_ERROR(RegistryLog(), "Registry hive {} is damaged ({}) and cannot be set aside: {}", path_.string(),
                   fault, ErrorText(error));
    return false;
}

// A file of its own, because each update puts a new file in place of the hive: a lock on the hive
// itself would stay with the replaced file and not hold off those who open the new one.
std::filesystem::path RegistryHiveFile::LockPath() const { return path_.string() + ".lock"; }

}  // namespace vopa::platform
