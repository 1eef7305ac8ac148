#pragma once

#include <openssl/crypto.h>

#include <array>
#include <cstddef>
#include <filesystem>

#include "store/data_protection.h"

namespace vopa::platform {

constexpr std::size_t kDataProtectionKeySize = 32;

// Key bytes, wiped when they go out of scope.
struct SecretKey {
    std::array<unsigned char, kDataProtectionKeySize> bytes{};
    ~SecretKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Fills `out` from the kernel's random source; false when it fails.
bool FillRandom(unsigned char* out, std::size_t size);

enum class KeyUse { Read, ReadOrMake };

// Where the per-user key lives. With a Secret Service on the session bus the
// key is one item of the desktop's keyring and no key file is written; a key
// file found then is moved into the keyring and removed once the keyring
// gives the same key back. Without one the key is the 0600 `keyFile`. A
// marker beside it, which holds no secret, records that the key is in the
// keyring, so a keyring that cannot be reached later makes the key
// unavailable instead of a new key being made in a file.
DataProtectionResult LoadDataProtectionKey(const std::filesystem::path& keyFile, KeyUse use, SecretKey* key);

// The marker beside `keyFile` that says the key is in the keyring.
std::filesystem::path KeyringMarkerFor(const std::filesystem::path& keyFile);

}  // namespace vopa::platform
