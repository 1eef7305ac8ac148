#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vopa::platform {

struct SecretKey;
enum class KeyUse;

enum class DataProtectionResult {
    Ok,
    KeyUnavailable,        // no key yet (when unprotecting), its file cannot be read or made, or it is
                           // in a keyring that cannot be reached now
    KeyDamaged,            // the key file exists but does not hold a key; it is never replaced
    MalformedBlob,         // not a blob of this layer, or of a version it does not know
    AuthenticationFailed,  // tampered with, or protected with another key
    CryptoFailure,         // the cipher or the random source failed
};

// Protects data for the current user, in place of the system's data
// protection: AES-256-GCM with a random 32-byte key made on first use and
// kept in the desktop's keyring, or, where none can be reached, in a 0600
// file (see data_protection_key.h). A blob is "vdp", a version byte, a 12-byte nonce, the
// cipher text and a 16-byte tag; the first 4 bytes are authenticated too.
// A changed or foreign blob fails to unprotect rather than giving garbage.
class DataProtection {
public:
    explicit DataProtection(std::filesystem::path keyFile);
    // The key file "data-protection.key" in the per-user configuration folder.
    static DataProtection ForCurrentUser();

    DataProtectionResult Protect(std::string_view plain, std::string* blob) const;
    DataProtectionResult Unprotect(std::string_view blob, std::string* plain) const;

    // While a hold lives, protections of its key file on this thread look
    // the key up once and then keep it, instead of once for every blob:
    // reading many secrets in one go costs one keyring or file look. The
    // kept key is wiped when the hold ends.
    class KeyHold {
    public:
        explicit KeyHold(const DataProtection& protection);
        KeyHold(const KeyHold&) = delete;
        KeyHold& operator=(const KeyHold&) = delete;
        ~KeyHold();

    private:
        friend class DataProtection;

        const std::filesystem::path keyFile_;
        std::unique_ptr<SecretKey> key_;  // none until first looked up
        KeyHold* const outer_;
    };

private:
    DataProtectionResult LoadKey(KeyUse use, SecretKey* key) const;

    std::filesystem::path keyFile_;
};

}  // namespace vopa::platform
