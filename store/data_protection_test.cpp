/*
 * Checks the blob format and the life of the key file through Protect and Unprotect, in temporary
 * folders. Tests protect a text, then change the blob, the key file or the calling thread, and
 * compare the exact result code. Many start the output as "untouched" to show that a refused blob
 * leaves it alone. The key file appears with the first Protect, so tests that need a missing or
 * damaged key arrange it before that call or delete the file after it.
 */
#include "store/data_protection.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/owner_only_file.h"
#include "platform/testing/temp_config_folders.h"

namespace vopa::platform {
namespace {

using namespace std::string_literals;

class DataProtectionTest : public ::testing::Test {
protected:
    std::filesystem::path KeyPath() const { return folders_.userFolder() / "data-protection.key"; }
    static std::string Protected(const DataProtection& protection, std::string_view plain) {
        std::string blob;
        EXPECT_EQ(protection.Protect(plain, &blob), DataProtectionResult::Ok);
        return blob;
    }

    testing::TempConfigFolders folders_;
};

TEST_F(DataProtectionTest, UnprotectReturnsExactlyWhatWasProtected) {
    const auto protection = DataProtection::ForCurrentUser();
    // The s suffix keeps the zero byte inside the third text, which is four bytes long; a plain
    // literal would stop at "a".
    for (const std::string& plain : {""s, "secret"s, "a\0b\xff"s, std::string(100000, 'x')}) {
        const std::string blob = Protected(protection, plain);
        // A blob is 4 bytes of magic and version, a 12-byte nonce, cipher text as long as the
        // plain text, and a 16-byte tag. Empty text thus gives 32 bytes and the long one 100032.
        EXPECT_EQ(blob.size(), plain.size() + 32);
        std::string read = "untouched";
        ASSERT_EQ(protection.Unprotect(blob, &read), DataProtectionResult::Ok);
        EXPECT_EQ(read, plain);
    }
}

TEST_F(DataProtectionTest, TheKeyIsMadeOnceInAnOwnerOnlyFileAndNeverAppearsInBlobs) {
    const auto protection = DataProtection::ForCurrentUser();
    const std::string first = Protected(protection, "p4ssw0rd-secret");
    const std::string second = Protected(protection, "p4ssw0rd-secret");
    EXPECT_NE(first, second);  // a new nonce each time
    EXPECT_EQ(first.find("p4ssw0rd"), std::string::npos);

    struct stat info {};
    ASSERT_EQ(::stat(KeyPath().c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    std::string key;
    ASSERT_EQ(ReadWholeFile(KeyPath(), &key), 0);
    EXPECT_EQ(first.find(key), std::string::npos);
}

struct TamperCase {
    const char* label;
    std::size_t offset;  // counted from the end when `fromEnd`
    bool fromEnd;
    DataProtectionResult expected;
};
void PrintTo(const TamperCase& c, std::ostream* out) { *out << c.label; }

class DataProtectionTamperTest : public DataProtectionTest, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(DataProtectionTamperTest, AChangedByteIsRefused) {
    const auto protection = DataProtection::ForCurrentUser();
    std::string blob = Protected(protection, "the secret text");
    const auto& param = GetParam();
    // Flipping the lowest bit is sure to change the byte. The 15-byte text gives a 47-byte blob,
    // so LastCipherByte lands on 47 - 1 - 16 = 30, the end of the cipher text that starts at 16.
    blob[param.fromEnd ? blob.size() - 1 - param.offset : param.offset] ^= 0x01;
    std::string read = "untouched";
    EXPECT_EQ(protection.Unprotect(blob, &read), param.expected);
    EXPECT_EQ(read, "untouched");
}

// Damage in the first four bytes is reported as MalformedBlob, while damage from the nonce onwards
// shows up as a failed authentication. The labels become test names, so they may hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Bytes, DataProtectionTamperTest,
    ::testing::Values(TamperCase{"Magic", 0, false, DataProtectionResult::MalformedBlob},
                      TamperCase{"Version", 3, false, DataProtectionResult::MalformedBlob},
                      TamperCase{"Nonce", 4, false, DataProtectionResult::AuthenticationFailed},
                      TamperCase{"CipherText", 16, false, DataProtectionResult::AuthenticationFailed},
                      TamperCase{"LastCipherByte", 16, true, DataProtectionResult::AuthenticationFailed},
                      TamperCase{"Tag", 0, true, DataProtectionResult::AuthenticationFailed}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DataProtectionTest, ShortForeignAndUnprotectedBlobsAreRefused) {
    const auto protection = DataProtection::ForCurrentUser();
    const std::string blob = Protected(protection, "secret");
    std::string read = "untouched";
    // One byte less than the 32 that a blob of empty text takes.
    EXPECT_EQ(protection.Unprotect(blob.substr(0, 31), &read), DataProtectionResult::MalformedBlob);
    EXPECT_EQ(protection.Unprotect("secret in the clear, long enough to be a blob", &read),
              DataProtectionResult::MalformedBlob);

    // The same blob gives two results for another key file: no key at first, then, once Protect
    // has made a different key there, a failed authentication.
    const DataProtection otherUser(folders_.root() / "other" / "data-protection.key");
    EXPECT_EQ(otherUser.Unprotect(blob, &read), DataProtectionResult::KeyUnavailable);
    Protected(otherUser, "makes the other key");
    EXPECT_EQ(otherUser.Unprotect(blob, &read), DataProtectionResult::AuthenticationFailed);
    EXPECT_EQ(read, "untouched");
}

TEST_F(DataProtectionTest, UnprotectNeverMakesAKey) {
    std::string read;
    // The first input fails on its header before a key is looked for. The second carries a valid
    // header and enough bytes, so it gets as far as the missing key, and even then no file is
    // made.
    EXPECT_EQ(DataProtection::ForCurrentUser().Unprotect(std::string(40, 'v'), &read),
              DataProtectionResult::MalformedBlob);
    EXPECT_EQ(DataProtection::ForCurrentUser().Unprotect("vdp\x01"s + std::string(40, 'v'), &read),
              DataProtectionResult::KeyUnavailable);
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
}

TEST_F(DataProtectionTest, ADamagedKeyFileIsNeverReplaced) {
    std::filesystem::create_directories(folders_.userFolder());
    // The temporary stream closes at the end of the statement, so the five bytes are on file
    // before Protect reads them.
    std::ofstream(KeyPath()) << "short";
    std::string blob;
    EXPECT_EQ(DataProtection::ForCurrentUser().Protect("secret", &blob), DataProtectionResult::KeyDamaged);
    std::string key;
    ASSERT_EQ(ReadWholeFile(KeyPath(), &key), 0);
    EXPECT_EQ(key, "short");
}

TEST_F(DataProtectionTest, AFileWhereTheFolderShouldBeMeansNoKey) {
    std::filesystem::create_directories(folders_.configHome());
    // A regular file takes the folder's name, so no key file can be created below it.
    std::ofstream(folders_.userFolder()) << "not a folder";
    std::string blob;
    EXPECT_EQ(DataProtection::ForCurrentUser().Protect("secret", &blob), DataProtectionResult::KeyUnavailable);
}

TEST_F(DataProtectionTest, AHoldLooksTheKeyUpOnceForItsOwnKeyFileAndThreadOnly) {
    const auto protection = DataProtection::ForCurrentUser();
    const std::string blob = Protected(protection, "secret");
    const DataProtection otherUser(folders_.root() / "other" / "data-protection.key");
    const std::string otherBlob = Protected(otherUser, "other secret");
    std::string read;
    {
        // The scope sets how long the hold lasts. The first Unprotect runs while the file still
        // exists, so the held key is there when the file is removed.
        const DataProtection::KeyHold hold(protection);
        ASSERT_EQ(protection.Unprotect(blob, &read), DataProtectionResult::Ok);
        std::filesystem::remove(KeyPath());  // only the held key is left
        EXPECT_EQ(protection.Unprotect(blob, &read), DataProtectionResult::Ok);
        EXPECT_EQ(read, "secret");
        // The text is 10 bytes; success without a key file shows that Protect uses the held key
        // too.
        EXPECT_EQ(Protected(protection, "while held").size(), 10u + 32);

        // Other key files, and other threads, look their key up as ever.
        std::filesystem::remove(folders_.root() / "other" / "data-protection.key");
        EXPECT_EQ(otherUser.Unprotect(otherBlob, &read), DataProtectionResult::KeyUnavailable);
        DataProtectionResult onAnotherThread = DataProtectionResult::Ok;
        // Joined at once, so the captured result and `read` are not touched by two threads at the
        // same time.
        std::thread([&] { onAnotherThread = protection.Unprotect(blob, &read); }).join();
        EXPECT_EQ(onAnotherThread, DataProtectionResult::KeyUnavailable);
    }
    // The hold has ended, so the key is looked up again and the removed file is missed.
    EXPECT_EQ(protection.Unprotect(blob, &read), DataProtectionResult::KeyUnavailable);
}

TEST_F(DataProtectionTest, ConcurrentFirstUsesAgreeOnOneKey) {
    const auto protection = DataProtection::ForCurrentUser();
    std::string blobs[4];
    std::thread threads[4];
    // `i` is captured by value because the loop goes on changing it, and each thread writes its
    // own array element, so no lock is needed.
    for (int i = 0; i < 4; ++i) threads[i] = std::thread([&, i] { blobs[i] = Protected(protection, "same"); });
    for (auto& thread : threads) thread.join();
    for (const auto& blob : blobs) {
        std::string read;
        // Had two threads kept different keys, at least one blob would fail here, since a single
        // key now opens all four.
        EXPECT_EQ(protection.Unprotect(blob, &read), DataProtectionResult::Ok);
    }
}

}  // namespace
}  // namespace vopa::platform
