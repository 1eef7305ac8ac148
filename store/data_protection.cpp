/*
 * Seals text into a self-contained blob with AES-256-GCM and opens it again. Protect and Unprotect
 * both get their key through LoadKey, which asks the calling thread's chain of KeyHolds before it
 * goes to the key store. Both directions must agree on the blob's offsets and on feeding the
 * header in as authenticated data. The output string is replaced only on success.
 */
#include "store/data_protection.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "platform/config_folders.h"
#include "store/data_protection_key.h"

namespace vopa::platform {
namespace {

constexpr std::string_view kHeader{"vdp\x01", 4};
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// The cipher calls take int lengths.
constexpr std::size_t kMaxPlainSize = std::numeric_limits<int>::max() - 64;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Head of this thread's chain of holds, linked outwards through outer_; being thread-local, it
// needs no lock.
thread_local DataProtection::KeyHold* innermostHold = nullptr;

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* Bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

}  // namespace

DataProtection::DataProtection(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

DataProtection::KeyHold::KeyHold(const DataProtection& protection)
    : keyFile_(protection.keyFile_), outer_(innermostHold) {
    innermostHold = this;
}

// Puts back the hold that was innermost before. Holds on a thread must therefore end in reverse
// order of creation, as scoped locals do, or the chain would end up pointing at a dead one.
DataProtection::KeyHold::~KeyHold() { innermostHold = outer_; }

DataProtectionResult DataProtection::LoadKey(KeyUse use, SecretKey* key) const {
    // Walks outwards to the nearest hold of this key file. Paths are compared as text, so another
    // spelling of the same path does not match.
    KeyHold* hold = innermostHold;
    while (hold != nullptr && hold->keyFile_.native() != keyFile_.native()) hold = hold->outer_;
    if (hold != nullptr && hold->key_) {
        key->bytes = hold->key_->bytes;
        return DataProtectionResult::Ok;
    }
    const DataProtectionResult loaded = LoadDataProtectionKey(keyFile_, use, key);
    // Only a loaded key is kept; after a failure the next blob tries the store again.
    if (loaded == DataProtectionResult::Ok && hold != nullptr) hold->key_ = std::make_unique<SecretKey>(*key);
    return loaded;
}

DataProtection DataProtection::ForCurrentUser() {
    const auto folder = UserConfigFolder();
    // With no configuration folder the path stays empty, and loading a key then gives
    // KeyUnavailable.
    return DataProtection(folder.empty() ? std::filesystem::path() : folder / "data-protection.key");
}

DataProtectionResult DataProtection::Protect(std::string_view plain, std::string* blob) const {
    if (plain.size() > kMaxPlainSize) return DataProtectionResult::CryptoFailure;
    SecretKey key;
    if (const auto loaded = LoadKey(KeyUse::ReadOrMake, &key); loaded != DataProtectionResult::Ok) return loaded;

    std::string out(kHeader);
    // Sized before pointers into it are taken, as a later resize could move the buffer. Five bytes
    // of text give 4 + 12 + 5 + 16 = 37.
    out.resize(kHeader.size() + kNonceSize + plain.size() + kTagSize);
    unsigned char* nonce = Bytes(out) + kHeader.size();
    unsigned char* cipherText = nonce + kNonceSize;
    // GCM breaks down when a nonce repeats under one key, so each blob draws its own.
    if (!FillRandom(nonce, kNonceSize)) return DataProtectionResult::CryptoFailure;

    const CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    // GCM fixes the order: key and nonce, the header as authenticated data (no output buffer), the
    // text, and the tag once the cipher is finished. The first failing step stops the chain.
    const bool sealed =
        context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length, Bytes(kHeader), static_cast<int>(kHeader.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), cipherText, &length, Bytes(plain), static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), cipherText + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            cipherText + plain.size()) == 1;
    if (!sealed) return DataProtectionResult::CryptoFailure;
    *blob = std::move(out);
    return DataProtectionResult::Ok;
}

DataProtectionResult DataProtection::Unprotect(std::string_view blob, std::string* plain) const {
    // Header, nonce and tag alone take 32 bytes; with fewer, the subtraction for cipherSize below
    // would wrap around. A 37-byte blob gives 5.
    if (blob.size() < kHeader.size() + kNonceSize + kTagSize || blob.size() > kMaxPlainSize ||
        !blob.starts_with(kHeader)) {
        return DataProtectionResult::MalformedBlob;
    }
    SecretKey key;
    if (const auto loaded = LoadKey(KeyUse::Read, &key); loaded != DataProtectionResult::Ok) return loaded;

    const unsigned char* nonce = Bytes(blob) + kHeader.size();
    const unsigned char* cipherText = nonce + kNonceSize;
    const std::size_t cipherSize = blob.size() - kHeader.size() - kNonceSize - kTagSize;
    // GCM tags are compared inside OpenSSL; the control call wants a mutable pointer.
    std::array<unsigned char, kTagSize> tag{};
    std::copy_n(cipherText + cipherSize, kTagSize, tag.begin());

    std::string out(cipherSize, '\0');
    const CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    const bool opened =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, Bytes(kHeader), static_cast<int>(kHeader.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), Bytes(out), &length, cipherText, static_cast<int>(cipherSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1;
    if (!opened) return DataProtectionResult::CryptoFailure;
    // The tag is compared here, after the text was decrypted into `out`. Until it matches, that
    // text is unproven, so on failure it is wiped and `plain` stays untouched.
    if (EVP_DecryptFinal_ex(context.get(), Bytes(out) + length, &finalLength) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        return DataProtectionResult::AuthenticationFailed;
    }
    *plain = std::move(out);
    return DataProtectionResult::Ok;
}

}  // namespace vopa::platform
