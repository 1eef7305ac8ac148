/*
 * Plays the server's half of a Diffie-Hellman login against the client code and checks what the
 * client answers. ArdServer makes a key pair and the parameter message, the fixture brings the
 * connection to the state that waits for that message, and Decrypt recovers both the credentials
 * and the AES key from the answer. The first test then opens mouse and key events with that same
 * key, which ties login and events together. The fault cases feed bad parameters and expect a
 * logged refusal with nothing sent.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "protocol/vnc/recording_vnc_callbacks.h"
#include "protocol/vnc/vnc_client_messages.h"
#include "protocol/vnc/vnc_security.h"
#include "protocol/vnc/vnc_test_bytes.h"

namespace vopa {
namespace {

using testing::Bytes;
using testing::U16;
using testing::U32;
using testing::VncTestConnection;

// The 1024-bit MODP group of RFC 2409 (a safe prime), generator 2.
constexpr const char* kModp1024 =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";

struct BnFree {
    void operator()(BIGNUM* number) const { BN_free(number); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn FromHex(const char* hex) {
    // BN_hex2bn allocates the number itself because the pointer it gets is null; the returned Bn
    // then owns it.
    BIGNUM* number = nullptr;
    BN_hex2bn(&number, hex);
    return Bn(number);
}

// Big-endian bytes, filled with zeros on the left up to `length`. Both sides hash the shared
// secret at full width, so a secret that happens to start with a zero byte must keep it, or the
// MD5 key would differ.
std::string Padded(const BIGNUM* number, int length) {
    std::string bytes(length, '\0');
    BN_bn2binpad(number, reinterpret_cast<uint8_t*>(bytes.data()), length);
    return bytes;
}

// The server's side of the exchange: its key pair on the MODP group.
class ArdServer {
public:
    // The public value is 2^secret mod prime, with a fresh random secret of up to 512 bits for
    // each server object.
    ArdServer() : prime_(FromHex(kModp1024)), secret_(BN_new()), public_(BN_new()), numbers_(BN_CTX_new()) {
        BN_rand(secret_.get(), 512, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
        Bn generator(BN_new());
        BN_set_word(generator.get(), 2);
        BN_mod_exp(public_.get(), generator.get(), secret_.get(), prime_.get(), numbers_);
    }
    ~ArdServer() { BN_CTX_free(numbers_); }

    // Generator 2 in two bytes, the key length 128 in two bytes, then the prime and the public
    // value at that length: 260 bytes in all.
    std::string Parameters() const {
        return Bytes({0, 2}) + U16(128) + Padded(prime_.get(), 128) + Padded(public_.get(), 128);
    }

    // The credentials block the client sent, decrypted with the agreed key.
    std::string Decrypt(const std::string& answer, uint8_t aesKey[16]) const {
        // The answer holds 128 bytes of ciphertext and then the client's public value, hence the
        // offset of 128.
        Bn clientPublic(BN_bin2bn(reinterpret_cast<const uint8_t*>(answer.data()) + 128, 128, nullptr));
        Bn shared(BN_new());
        BN_mod_exp(shared.get(), clientPublic.get(), secret_.get(), prime_.get(), numbers_);
        const std::string sharedBytes = Padded(shared.get(), 128);
        // The AES key is the MD5 digest of the 128-byte shared secret; its 16 bytes fit `aesKey`
        // exactly, which the caller keeps for later events.
        EVP_Digest(sharedBytes.data(), sharedBytes.size(), aesKey, nullptr, EVP_md5(), nullptr);
        EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(cipher, EVP_aes_128_ecb(), nullptr, aesKey, nullptr);
        // With padding on, EVP_DecryptUpdate would hold back the last block and leave the final 16
        // bytes of `plain` at zero.
        EVP_CIPHER_CTX_set_padding(cipher, 0);
        std::string plain(128, '\0');
        int written = 0;
        EVP_DecryptUpdate(cipher, reinterpret_cast<uint8_t*>(plain.data()), &written,
                          reinterpret_cast<const uint8_t*>(answer.data()), 128);
        EVP_CIPHER_CTX_free(cipher);
        return plain;
    }

private:
    Bn prime_;
    Bn secret_;
    Bn public_;
    // Scratch space for BN_mod_exp. It is a raw pointer, so the destructor frees it and const
    // methods can still work in it.
    BN_CTX* numbers_;
};

class VncArdAuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vnc_set_credentials(&connection.context, "ann", "s3cret"));
        // The server offers two security types, 2 and 30, and the client has to settle on the one
        // that leads to kVncArdAuth. The bytes sent so far are dropped, so each test sees only its
        // own.
        ASSERT_GE(connection.Feed("RFB 003.889\n" + Bytes({2, 2, 30})), 0);
        ASSERT_EQ(connection.context.state, kVncArdAuth);
        connection.callbacks.TakeSent();
    }

    VncTestConnection connection;
    ArdServer server;
};

TEST_F(VncArdAuthTest, SendsTheCredentialsUnderTheAgreedKeyAndKeepsItForEvents) {
    const std::string parameters = server.Parameters();
    ASSERT_GE(connection.FeedSplit(parameters, 3), 0);
    EXPECT_EQ(connection.context.state, kVncWaitSecurityResult);
    EXPECT_EQ(connection.context.ardSession, 1);
    const std::string answer = connection.callbacks.TakeSent();
    ASSERT_EQ(answer.size(), 256u);
    uint8_t aesKey[16];
    const std::string plain = server.Decrypt(answer, aesKey);
    EXPECT_STREQ(plain.c_str(), "ann");
    // The name starts at byte 0 and the password at byte 64 of the 128-byte block, each ended by a
    // zero byte.
    EXPECT_STREQ(plain.c_str() + 64, "s3cret");

    // Encrypted events decrypt under the same key.
    connection.context.state = kVncConnected;
    // The two header bytes travel in clear, so decryption starts at offset 2. ECB carries nothing
    // from one block to the next, which is why a new cipher context for each event works.
    const auto decrypted = [&aesKey](const std::string& event) {
        EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(cipher, EVP_aes_128_ecb(), nullptr, aesKey, nullptr);
        EVP_CIPHER_CTX_set_padding(cipher, 0);
        std::string block(16, '\0');
        int written = 0;
        EVP_DecryptUpdate(cipher, reinterpret_cast<uint8_t*>(block.data()), &written,
                          reinterpret_cast<const uint8_t*>(event.data()) + 2, 16);
        EVP_CIPHER_CTX_free(cipher);
        return block;
    };
    // Button mask 0x2 is expected as 0x4 in the block, since the sender exchanges those two bits.
    ASSERT_EQ(vnc_send_osx_mouse(&connection.context, 0x2, 0x0102, 0x0304), 1);
    const std::string pointer = connection.callbacks.TakeSent();
    ASSERT_EQ(pointer.size(), 18u);
    EXPECT_EQ(pointer.substr(0, 2), Bytes({0x10, 0}));
    EXPECT_EQ(decrypted(pointer), std::string(10, '\0') + Bytes({0xFF, 0x4, 0x01, 0x02, 0x03, 0x04}));

    ASSERT_EQ(vnc_send_ard_key(&connection.context, 0x2000061, 0x26, true), 1);
    const std::string key = connection.callbacks.TakeSent();
    ASSERT_EQ(key.size(), 18u);
    EXPECT_EQ(key.substr(0, 2), Bytes({0x10, 1}));
    const std::string block = decrypted(key);
    // Only the low 16 bits of the keysym 0x2000061 travel, as 0x0061. Bytes 6 to 9 of the block
    // are random and are left out of both comparisons.
    EXPECT_EQ(block.substr(0, 6), Bytes({0xFF, 1, 0, 0, 0x00, 0x61}));
    EXPECT_EQ(block.substr(10), Bytes({0, 0, 0, 43, 0, 0x26}));
}

TEST_F(VncArdAuthTest, AFailedResultReportsRejectedCredentials) {
    ASSERT_GE(connection.Feed(server.Parameters()), 0);
    EXPECT_LT(connection.Feed(U32(1)), 0);
    EXPECT_EQ(connection.callbacks.errors, std::vector<int32_t>{kVncErrorCredentialsRejected});
}

struct ArdFaultCase {
    const char* name;
    std::string parameters;
    // Text that must appear in the log, which tells apart refusals that all return a negative
    // result.
    const char* logged;
};

class VncArdAuthFaultTest : public VncArdAuthTest, public ::testing::WithParamInterface<ArdFaultCase> {};

TEST_P(VncArdAuthFaultTest, RefusesParametersItCannotTrust) {
    const auto sink = std::make_shared<vopa::testing::CaptureSink>();
    Logger::Instance()->SetSinks({sink});
    EXPECT_LT(connection.Feed(GetParam().parameters), 0);
    EXPECT_TRUE(sink->HasText(GetParam().logged));
    // Detaches the sink again so that later tests do not log into it. The checks before it are
    // EXPECTs, so a failed one still reaches this line.
    Logger::Instance()->SetSinks({});
    EXPECT_EQ(connection.callbacks.sent, "");
}

// The length field is taken from the prime alone, so `serverPublic` has to be given at the same
// length.
std::string WithPrime(const std::string& prime, const std::string& serverPublic) {
    return Bytes({0, 2}) + U16(static_cast<uint16_t>(prime.size())) + prime + serverPublic;
}

const Bn kPrime = FromHex(kModp1024);

// 2^1024 - 1 fills all 128 bytes but is divisible by 3, so it gets past the size check and fails
// the prime check. A public value of 1 would make the shared secret 1 whatever the client's own
// secret. The last case feeds four bytes only: a length of 256 must be refused at once, without
// waiting for a prime.
INSTANTIATE_TEST_SUITE_P(
    Parameters, VncArdAuthFaultTest,
    ::testing::Values(
        // A 127-byte number in 128 bytes.
        ArdFaultCase{"short_prime", WithPrime(Bytes({0}) + std::string(127, '\xFF'), std::string(127, '\0') + "\x05"),
                     "key is too big"},
        ArdFaultCase{"prime_not_prime", WithPrime(std::string(128, '\xFF'), std::string(127, '\0') + "\x05"),
                     "DH Check failed"},
        ArdFaultCase{"public_value_one", WithPrime(Padded(kPrime.get(), 128), std::string(127, '\0') + "\x01"),
                     "DH_check_pub_key failed"},
        ArdFaultCase{"key_length_over_255", Bytes({0, 2}) + U16(256), "key is too big"}),
    [](const ::testing::TestParamInfo<ArdFaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vopa
