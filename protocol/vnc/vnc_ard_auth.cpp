// Apple Remote Desktop authentication: Diffie-Hellman on the server's
// parameters; the credentials go AES-128-ECB encrypted under the MD5 of the
// shared secret, which stays the key of the encrypted Apple events.
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/logging/log.h"
#include "protocol/vnc/vnc_logs.h"
#include "protocol/vnc/vnc_security.h"
#include "protocol/vnc/vnc_wire.h"

namespace vopa {
namespace {

constexpr int32_t kWaitParameters = 0;
// The sub-state says what the next bytes are. Any value other than this one means the 4 parameter
// bytes, so after kDone a further call would begin a new exchange.
constexpr int32_t kWaitKeys = 1331;
constexpr int32_t kDone = -1;
// In bytes: a 2040-bit prime is the largest taken, and a 2048-bit one, 256 bytes long, is refused.
constexpr int32_t kMaxKeyLength = 255;

// One deleter with an overload for each OpenSSL type, so that Owned releases them on every return
// path.
struct Free {
    void operator()(BIGNUM* number) const { BN_free(number); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
    void operator()(OSSL_PARAM_BLD* builder) const { OSSL_PARAM_BLD_free(builder); }
    void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

// A DH key from the prime, the generator and, when given, a public value.
Owned<EVP_PKEY> MakeKey(const BIGNUM* prime, const BIGNUM* generator, const BIGNUM* publicValue) {
    // The builder refers to the pushed numbers without copying them, so they must live until
    // OSSL_PARAM_BLD_to_param has run.
    Owned<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
    if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_P, prime) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_G, generator) ||
        (publicValue && !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, publicValue))) {
        return nullptr;
    }
    Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(builder.get()));
    Owned<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY* key = nullptr;
    // The selection has to match what was pushed: with a public value the result is a public key,
    // without one it holds only the prime and generator.
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, publicValue ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS,
                          params.get()) != 1) {
        return nullptr;
    }
    return Owned<EVP_PKEY>(key);
}

// Big-endian bytes of `number`, left-padded with zeros to `length`.
bool PaddedBytes(const BIGNUM* number, int32_t length, uint8_t* out) {
    // BN_bn2binpad returns -1 when the number does not fit, so the comparison covers that case
    // too.
    return BN_bn2binpad(number, out, length) == length;
}

struct SharedKey {
    uint8_t aesKey[16] = {};
    std::vector<uint8_t> clientPublic;
};

// The client's key pair on the server's parameters, refused when a check
// of the parameters or of the server's value finds any problem.
bool AgreeKey(const uint8_t generator[2], const uint8_t* primeBytes, const uint8_t* serverPublicBytes,
              int32_t keyLength, SharedKey* shared) {
    const auto& log = VncCoreLog();
    Owned<BIGNUM> generatorNumber(BN_bin2bn(generator, 2, nullptr));
    Owned<BIGNUM> prime(BN_bin2bn(primeBytes, keyLength, nullptr));
    Owned<BIGNUM> serverPublic(BN_bin2bn(serverPublicBytes, keyLength, nullptr));
    if (!generatorNumber || !prime || !serverPublic) {
        VOPA_LOG_ERROR(log, "bad dh parameters");
        return false;
    }
    // BN_num_bytes leaves out leading zero bytes, so a prime sent as 128 bytes with a zero in
    // front counts 127 and is refused. The prime must fill the announced length.
    if (BN_num_bytes(prime.get()) >= 256 || BN_num_bytes(prime.get()) != keyLength) {
        VOPA_LOG_ERROR(log, "key is too big");
        return false;
    }
    // `parameters` is what the client's own pair is generated from; `peer` adds the server's value
    // and is the other side of the derivation.
    const Owned<EVP_PKEY> parameters = MakeKey(prime.get(), generatorNumber.get(), nullptr);
    const Owned<EVP_PKEY> peer = MakeKey(prime.get(), generatorNumber.get(), serverPublic.get());
    if (!parameters || !peer) {
        VOPA_LOG_ERROR(log, "bad dh parameters");
        return false;
    }
    Owned<EVP_PKEY_CTX> check(EVP_PKEY_CTX_new_from_pkey(nullptr, parameters.get(), nullptr));
    // The prime and generator are checked before a private key is made on them.
    if (!check || EVP_PKEY_param_check(check.get()) != 1) {
        VOPA_LOG_ERROR(log, "DH Check failed");
        return false;
    }
    Owned<EVP_PKEY_CTX> peerCheck(EVP_PKEY_CTX_new_from_pkey(nullptr, peer.get(), nullptr));
    // This turns away values such as 0 or 1, for which the shared secret would be known in
    // advance.
    if (!peerCheck || EVP_PKEY_public_check(peerCheck.get()) != 1) {
        VOPA_LOG_ERROR(log, "DH_check_pub_key failed");
        return false;
    }
    EVP_PKEY* generated = nullptr;
    // The context that checked the parameters is used again here, so the new pair is on the same
    // prime and generator.
    if (EVP_PKEY_keygen_init(check.get()) != 1 || EVP_PKEY_keygen(check.get(), &generated) != 1) {
        VOPA_LOG_ERROR(log, "dh generate key failed");
        return false;
    }
    const Owned<EVP_PKEY> own(generated);
    Owned<EVP_PKEY_CTX> derive(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    std::vector<uint8_t> secret(keyLength);
    size_t secretLength = secret.size();
    // Padding keeps the leading zeros of the secret. With a 128-byte prime, a secret whose top
    // byte is zero still gives 128 bytes, not 127; the digest below must cover the full length, or
    // the two sides would hash different bytes.
    if (!derive || EVP_PKEY_derive_init(derive.get()) != 1 || EVP_PKEY_CTX_set_dh_pad(derive.get(), 1) != 1 ||
        EVP_PKEY_derive_set_peer(derive.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(derive.get(), secret.data(), &secretLength) != 1 ||
        secretLength != secret.size()) {
        VOPA_LOG_ERROR(log, "dh compute key failed");
        return false;
    }
    unsigned int digestLength = 0;
    // An MD5 digest is 16 bytes, exactly an AES-128 key.
    const bool digested = EVP_Digest(secret.data(), secret.size(), shared->aesKey, &digestLength, EVP_md5(),
                                     nullptr) == 1 && digestLength == 16;
    // The secret is wiped before `digested` is looked at, so a failed digest does not skip it.
    OPENSSL_cleanse(secret.data(), secret.size());
    // OpenSSL allocates this number when the pointer is null, so it is freed here; BN_free accepts
    // null if the call failed.
    BIGNUM* ownPublic = nullptr;
    shared->clientPublic.resize(keyLength);
    const bool exported = EVP_PKEY_get_bn_param(own.get(), OSSL_PKEY_PARAM_PUB_KEY, &ownPublic) == 1 &&
                          PaddedBytes(ownPublic, keyLength, shared->clientPublic.data());
    BN_free(ownPublic);
    if (!digested || !exported) {
        VOPA_LOG_ERROR(log, "dh compute key failed");
        return false;
    }
    return true;
}

// The 128-byte credentials block: user name at 0, password at 64, each
// zero-terminated in random filling; encrypted with the agreed key.
bool EncryptCredentials(VncContext* context, const uint8_t aesKey[16], uint8_t (&block)[128]) {
    // The random filling comes first and the strings overwrite it. The + 1 copies the terminating
    // zero: for the name "bob", bytes 0 to 3 are set and 4 to 63 stay random.
    if (RAND_bytes(block, sizeof block) != 1) return false;
    std::memcpy(block, context->userName, std::strlen(context->userName) + 1);
    std::memcpy(block + 64, context->password, std::strlen(context->password) + 1);
    EVP_CIPHER_CTX* cipher = context->cipher.get();
    int written = 0;
    // The context's cipher is reset because it may carry an earlier setup. Padding is off as 128
    // bytes are exactly 8 AES blocks, so the output has the size of the input, replaces it in
    // place and needs no final call.
    return cipher && EVP_CIPHER_CTX_reset(cipher) == 1 &&
           EVP_EncryptInit_ex(cipher, EVP_aes_128_ecb(), nullptr, aesKey, nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(cipher, 0) == 1 &&
           EVP_EncryptUpdate(cipher, block, &written, block, sizeof block) == 1 && written == sizeof block;
}

}  // namespace

// Works in two steps over separate calls: first the generator and key length, then the prime and
// the server's public value. `consumed` is what the caller may drop from its input; it is set even
// when a step fails after its bytes arrived.
int32_t vnc_security_ard_auth(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    *consumed = 0;
    VncArdState& ard = context->ard;
    if (ard.subState != kWaitKeys) {
        if (VncWaitingFor(4, length)) return 0;
        // Kept in the context because these bytes are consumed before the call that uses them.
        std::memcpy(ard.generator, bytes, 2);
        ard.keyLength = vnc_wire::ReadU16(bytes + 2);
        ard.subState = kWaitKeys;
        *consumed = 4;
        if (ard.keyLength == 0 || ard.keyLength > kMaxKeyLength) {
            VOPA_LOG_ERROR(VncCoreLog(), "key is too big");
            return -1;
        }
        return 1;
    }
    // The prime and the public value have the same length: a keyLength of 128 waits for 256 bytes.
    // Nothing is consumed until both are there whole.
    const size_t needed = 2 * static_cast<size_t>(ard.keyLength);
    if (VncWaitingFor(needed, length)) return 1;
    *consumed = needed;
    SharedKey shared;
    if (!AgreeKey(ard.generator, bytes, bytes + ard.keyLength, ard.keyLength, &shared)) return -1;
    uint8_t credentials[128];
    const bool encrypted = EncryptCredentials(context, shared.aesKey, credentials);
    // Only this local copy is wiped, on success and failure alike; the context's cipher still
    // holds the key it was initialised with.
    OPENSSL_cleanse(shared.aesKey, sizeof shared.aesKey);
    if (!encrypted) {
        VOPA_LOG_ERROR(VncCoreLog(), "Could not encrypt the credentials");
        return -1;
    }
    // Set ahead of the sends, so it stays 1 even when one of them fails.
    context->ardSession = 1;
    // The encrypted block goes first and the client's public value second, 128 + keyLength bytes
    // in all; the server needs that value to derive the same key.
    if (vnc_send(context, credentials, sizeof credentials) < 0 ||
        vnc_send(context, shared.clientPublic.data(), shared.clientPublic.size()) < 0) {
        VOPA_LOG_ERROR(VncCoreLog(), "vnc_send failed");
        return -1;
    }
    // The state moves on only after both sends succeeded.
    context->state = kVncWaitSecurityResult;
    ard.subState = kDone;
    return 1;
}

}  // namespace vopa
