/*
 * Finds the data-protection key, or makes it on first use, in the desktop keyring or in a key
 * file. LoadDataProtectionKey asks the keyring first. A marker beside the key file records that
 * the key went to the keyring, so that an unreachable keyring later gives an error instead of a
 * second key, which could not open data sealed under the first. With no marker, a keyring that
 * answers but is empty takes over the file's key or gets a new one, and an unreachable keyring
 * leaves the key file in use.
 */
#include "store/data_protection_key.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "base/logging/log.h"
#include "platform/exclusive_file_lock.h"
#include "platform/keyring/secret_service.h"
#include "platform/owner_only_file.h"
#include "platform/user_account.h"

namespace vopa::platform {
namespace {

const std::shared_ptr<LogComponent>& DataProtectionLog() {
    static const auto log = Logger::Instance()->GetComponent("dataprotection");
    return log;
}

// Held as a string while it passes through the keyring calls; wiped after.
struct KeyText {
    std::string bytes;
    ~KeyText() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

enum class KeyStore { None, Keyring, File };

// Says which store holds the key when that changes, not on every call.
// A login without a session bus is the usual headless case and says so only
// at debug level.
void LogKeyStore(KeyStore store, const std::filesystem::path& keyFile, const std::string& reason,
                 bool noSessionBus = false) {
    static std::atomic<KeyStore> logged{KeyStore::None};
    // The exchange records the new store and tells which one was there before, so of several
    // threads seeing the same change one logs it.
    if (logged.exchange(store) == store) return;
    if (store == KeyStore::Keyring) {
        VOPA_LOG_INFO(DataProtectionLog(), "The data-protection key is kept in the desktop keyring");
    } else {
        VOPA_LOG(DataProtectionLog(), noSessionBus ? LogLevel::Debug : LogLevel::Info,
                 "The data-protection key is kept in the file {} (no keyring: {})", keyFile.string(), reason);
    }
}

std::string KeyOwner() {
    std::string user;
    if (CurrentAccountName(user) != 0) user = "uid " + std::to_string(::geteuid());
    return user;
}

// Every key load names the item; the user database is read once per user id,
// as that costs more than the rest of a load from the key file.
KeyringItem KeyItem() {
    static std::mutex mutex;
    static std::optional<uid_t> ownerId;
    static std::string owner;
    const uid_t id = ::geteuid();
    std::lock_guard lock(mutex);
    // An empty ownerId differs from every id, so the first call reads the name, as does the first
    // one after the effective user changes.
    if (ownerId != id) {
        owner = KeyOwner();
        ownerId = id;
    }
    return {"com.vopa.desktop.DataProtection", "user", owner, "Vopa Desktop data-protection key"};
}

bool CopyKey(std::string_view bytes, SecretKey* key) {
    if (bytes.size() != kDataProtectionKeySize) return false;
    bytes.copy(reinterpret_cast<char*>(key->bytes.data()), kDataProtectionKeySize);
    return true;
}

std::string_view View(const SecretKey& key) {
    return {reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size()};
}

bool SameKey(const SecretKey& a, const SecretKey& b) {
    return CRYPTO_memcmp(a.bytes.data(), b.bytes.data(), kDataProtectionKeySize) == 0;
}

DataProtectionResult LoadFileKey(const std::filesystem::path& keyFile, SecretKey* key) {
    KeyText content;
    // A missing file and an unreadable one look the same to callers: both give KeyUnavailable.
    // KeyDamaged means the file was read but has the wrong length.
    if (ReadWholeFile(keyFile, &content.bytes) != 0) return DataProtectionResult::KeyUnavailable;
    return CopyKey(content.bytes, key) ? DataProtectionResult::Ok : DataProtectionResult::KeyDamaged;
}

bool MakeKey(SecretKey* key) { return FillRandom(key->bytes.data(), kDataProtectionKeySize); }

DataProtectionResult LoadOrCreateFileKey(const std::filesystem::path& keyFile, SecretKey* key) {
    const auto loaded = LoadFileKey(keyFile, key);
    // Ok and KeyDamaged both end here, so a damaged file is not replaced.
    if (loaded != DataProtectionResult::KeyUnavailable) return loaded;
    if (EnsureOwnerOnlyFolder(keyFile.parent_path()) != 0) return DataProtectionResult::KeyUnavailable;
    SecretKey fresh;
    if (!MakeKey(&fresh)) return DataProtectionResult::CryptoFailure;
    // Another process may make the key at the same moment: the first file
    // made wins and both use it.
    const int error = CreateFileOnce(keyFile, View(fresh));
    if (error != 0 && error != EEXIST) return DataProtectionResult::KeyUnavailable;
    // Read back instead of returning `fresh`: after EEXIST the file holds another process's key.
    // If it was there but unreadable, this gives KeyUnavailable again.
    return LoadFileKey(keyFile, key);
}

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// True when the marker is in place, whether made now or earlier. Callers remove the key file only
// after that: with neither file nor marker, a later load that cannot reach the keyring could make
// a new file key.
bool WriteMarker(const std::filesystem::path& keyFile) {
    int error = EnsureOwnerOnlyFolder(keyFile.parent_path());
    if (error == 0) {
        error = CreateFileOnce(KeyringMarkerFor(keyFile), "The data-protection key is in the desktop keyring.\n");
    }
    if (error == 0 || error == EEXIST) return true;
    VOPA_LOG_ERROR(DataProtectionLog(), "Cannot record that the data-protection key is in the keyring: {}",
                   std::system_category().message(error));
    return false;
}

// A key file left beside a keyring key goes once it holds the same key.
void RemoveMovedKeyFile(const std::filesystem::path& keyFile, const SecretKey& keyringKey) {
    SecretKey fileKey;
    if (LoadFileKey(keyFile, &fileKey) != DataProtectionResult::Ok) return;
    // The file may be the last copy of a key that data was sealed with, so it is kept.
    if (!SameKey(fileKey, keyringKey)) {
        VOPA_LOG_WARN(DataProtectionLog(), "The key file {} differs from the keyring's key and is left in place",
                      keyFile.string());
        return;
    }
    // A failed removal is not reported; a later load that finds the key in the keyring tries
    // again.
    std::error_code error;
    if (std::filesystem::remove(keyFile, error)) {
        VOPA_LOG_INFO(DataProtectionLog(), "Removed the key file {}: the key is in the keyring", keyFile.string());
    }
}

// Stores `key` and reads it back; true only when the keyring gives the same key.
bool StoreInKeyring(const KeyringItem& item, const SecretKey& key, std::string* error) {
    if (StoreSecret(item, View(key), error) != KeyringStatus::Ok) return false;
    KeyText stored;
    SecretKey readBack;
    if (LookupSecret(item, &stored.bytes, error) != KeyringStatus::Ok || !CopyKey(stored.bytes, &readBack) ||
        !SameKey(readBack, key)) {
        // The lookup can succeed and still give other bytes, which leaves `error` empty for the
        // caller's log.
        if (error->empty()) *error = "the keyring did not give the stored key back";
        return false;
    }
    return true;
}

// The keyring answers and holds no key: move the key file into it, or make
// the key there. One process at a time, so two never make two keys.
DataProtectionResult MoveOrMakeKeyringKey(const std::filesystem::path& keyFile, const KeyringItem& item, KeyUse use,
                                          SecretKey* key) {
    const bool haveFile = Exists(keyFile);
    // Opening a blob must not make a key, as a new one could not fit it.
    if (!haveFile && use == KeyUse::Read) return DataProtectionResult::KeyUnavailable;
    if (EnsureOwnerOnlyFolder(keyFile.parent_path()) != 0) return DataProtectionResult::KeyUnavailable;
    const ExclusiveFileLock lock(keyFile.parent_path() / "data-protection.lock");
    if (lock.error() != 0) return DataProtectionResult::KeyUnavailable;

    // The keyring is asked again under the lock, as the first lookup was made without it.
    std::string error;
    KeyText found;
    if (LookupSecret(item, &found.bytes, &error) == KeyringStatus::Ok) {  // made meanwhile by another process
        if (!CopyKey(found.bytes, key)) return DataProtectionResult::KeyDamaged;
        if (WriteMarker(keyFile)) RemoveMovedKeyFile(keyFile, *key);
        return DataProtectionResult::Ok;
    }
    if (haveFile) {
        if (const auto loaded = LoadFileKey(keyFile, key); loaded != DataProtectionResult::Ok) return loaded;
        // The marker is written after the stored key has been read back. If either step fails the
        // load still succeeds, since the file's key is already in `key`.
        if (!StoreInKeyring(item, *key, &error) || !WriteMarker(keyFile)) {
            VOPA_LOG_WARN(DataProtectionLog(), "Cannot move the key file {} into the keyring ({}); it stays in use",
                          keyFile.string(), error);
            LogKeyStore(KeyStore::File, keyFile, error);
            return DataProtectionResult::Ok;
        }
        VOPA_LOG_INFO(DataProtectionLog(), "Moved the data-protection key from {} into the keyring",
                      keyFile.string());
        RemoveMovedKeyFile(keyFile, *key);
        LogKeyStore(KeyStore::Keyring, keyFile, {});
        return DataProtectionResult::Ok;
    }
    if (!MakeKey(key)) return DataProtectionResult::CryptoFailure;
    if (!StoreInKeyring(item, *key, &error)) {
        LogKeyStore(KeyStore::File, keyFile, error);
        return LoadOrCreateFileKey(keyFile, key);
    }
    if (!WriteMarker(keyFile)) return DataProtectionResult::KeyUnavailable;
    LogKeyStore(KeyStore::Keyring, keyFile, {});
    return DataProtectionResult::Ok;
}

}  // namespace

// True once the whole buffer is filled; on false, part of it may have been written.
bool FillRandom(unsigned char* out, std::size_t size) {
    while (size > 0) {
        // The kernel may give fewer bytes than asked: with 32 wanted and 20 given, the loop asks
        // for the last 12. A call interrupted by a signal is repeated.
        const ssize_t got = ::getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

std::filesystem::path KeyringMarkerFor(const std::filesystem::path& keyFile) {
    return keyFile.parent_path() / "data-protection.keyring";
}

DataProtectionResult LoadDataProtectionKey(const std::filesystem::path& keyFile, KeyUse use, SecretKey* key) {
    // ForCurrentUser passes an empty path when there is no configuration folder. The keyring is
    // not asked either, as marker and lock file would have no folder.
    if (keyFile.empty()) return DataProtectionResult::KeyUnavailable;
    const KeyringItem item = KeyItem();
    std::string error;
    KeyText found;
    const KeyringStatus status = LookupSecret(item, &found.bytes, &error);
    if (status == KeyringStatus::Ok) {
        if (!CopyKey(found.bytes, key)) return DataProtectionResult::KeyDamaged;
        // The key is used even if the marker cannot be written; the key file then stays too.
        if (WriteMarker(keyFile)) RemoveMovedKeyFile(keyFile, *key);
        LogKeyStore(KeyStore::Keyring, keyFile, {});
        return DataProtectionResult::Ok;
    }
    // Has to come before the NotFound branch: an item gone from the keyring would otherwise be
    // taken for a first use and replaced by a new key, and earlier blobs would stop opening.
    if (Exists(KeyringMarkerFor(keyFile))) {
        VOPA_LOG_ERROR(DataProtectionLog(),
                       "The data-protection key is in the desktop keyring, which cannot give it now: {}",
                       status == KeyringStatus::NotFound ? "no such item" : error);
        return DataProtectionResult::KeyUnavailable;
    }
    if (status == KeyringStatus::NotFound) return MoveOrMakeKeyringKey(keyFile, item, use, key);
    LogKeyStore(KeyStore::File, keyFile, error, status == KeyringStatus::NoSessionBus);
    // Reached when the keyring could not be asked and no marker exists. Reading takes the file as
    // it is; protecting may make it.
    return use == KeyUse::Read ? LoadFileKey(keyFile, key) : LoadOrCreateFileKey(keyFile, key);
}

}  // namespace vopa::platform
