/*
 * Runs Protect and Unprotect against a private gnome-keyring-daemon to show where the key ends up.
 * A test leaves the session bus address set to get the keyring, or hides it for a scope to get the
 * key file, then checks which of key file and marker exists. Every call goes through
 * ForCurrentUser, so the key and the marker one call leaves in the fixture's folders or keyring
 * decide what the next call finds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/owner_only_file.h"
#include "platform/testing/private_keyring.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/temp_config_folders.h"
#include "platform/user_account.h"
#include "store/data_protection.h"
#include "store/data_protection_key.h"

namespace vopa::platform {
namespace {

// Against a real Secret Service (gnome-keyring-daemon) of the test's own.
class DataProtectionKeyringTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the bodies can take a running daemon
    // for granted.
    void SetUp() override { ASSERT_TRUE(keyring_.ok()) << "gnome-keyring-daemon did not start"; }

    std::filesystem::path KeyPath() const { return folders_.userFolder() / "data-protection.key"; }
    std::filesystem::path MarkerPath() const { return KeyringMarkerFor(KeyPath()); }
    static std::string Protected(std::string_view plain) {
        std::string blob;
        EXPECT_EQ(DataProtection::ForCurrentUser().Protect(plain, &blob), DataProtectionResult::Ok);
        return blob;
    }
    static std::string Unprotected(std::string_view blob) {
        std::string plain;
        EXPECT_EQ(DataProtection::ForCurrentUser().Unprotect(blob, &plain), DataProtectionResult::Ok);
        return plain;
    }
    // Protects while no session bus is known, so the key goes to a file.
    std::string ProtectedWithoutBus(std::string_view plain) const {
        // Lives until the return value is built, so the bus address is back before the caller's
        // next call.
        const testing::ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        return Protected(plain);
    }
    static std::string KeyringItems() {
        std::string user;
        EXPECT_EQ(CurrentAccountName(user), 0);
        // The time limit keeps a keyring that waits for an answer from hanging the test. A search
        // that fails or exits non-zero gives an empty string, in which find() matches nothing.
        const auto found = testing::RunProgram({"timeout", "30", "secret-tool", "search", "--all", "user", user});
        return found && found->exitCode == 0 ? found->output : std::string();
    }

    const testing::TempConfigFolders folders_;
    // Members are destroyed in reverse order, so the keyring also goes before the folders are
    // removed.
    testing::PrivateKeyring keyring_;  // after the folders, which hide the real session bus
};

TEST_F(DataProtectionKeyringTest, TheKeyIsMadeInTheKeyringAndNoKeyFileIsWritten) {
    const std::string blob = Protected("p4ssw0rd-secret");
    EXPECT_EQ(Unprotected(blob), "p4ssw0rd-secret");
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
    // The marker says where the key is and holds nothing of it.
    std::string marker;
    ASSERT_EQ(ReadWholeFile(MarkerPath(), &marker), 0);
    EXPECT_EQ(marker.find('\0'), std::string::npos);

    const std::string items = KeyringItems();
    EXPECT_NE(items.find("schema = com.vopa.desktop.DataProtection"), std::string::npos) << items;
    EXPECT_NE(items.find("label = Vopa Desktop data-protection key"), std::string::npos) << items;
}

TEST_F(DataProtectionKeyringTest, WithoutASessionBusTheKeyFileIsUsedAsBefore) {
    const std::string blob = ProtectedWithoutBus("secret");
    EXPECT_TRUE(std::filesystem::exists(KeyPath()));
    EXPECT_FALSE(std::filesystem::exists(MarkerPath()));
    EXPECT_EQ(KeyringItems().find("com.vopa.desktop.DataProtection"), std::string::npos);
}

TEST_F(DataProtectionKeyringTest, AnExistingKeyFileMovesIntoTheKeyringAndBlobsStayReadable) {
    const std::string blob = ProtectedWithoutBus("made with the file key");
    std::string fileKey;
    // Kept for later, because the move into the keyring deletes the file.
    ASSERT_EQ(ReadWholeFile(KeyPath(), &fileKey), 0);

    // The bus is visible again here, so this read is what triggers the move; the checks below look
    // at its result.
    EXPECT_EQ(Unprotected(blob), "made with the file key");
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
    EXPECT_TRUE(std::filesystem::exists(MarkerPath()));
    EXPECT_NE(KeyringItems().find("com.vopa.desktop.DataProtection"), std::string::npos);
    // The key itself did not change: later blobs open with the old file key too.
    const std::string later = Protected("made with the keyring key");
    // Puts the old key back as a file. With the bus hidden and the marker gone, that file is the
    // one place left to find a key, so opening `later` proves the keyring held the same bytes.
    ASSERT_EQ(CreateFileOnce(KeyPath(), fileKey), 0);
    const testing::ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    std::filesystem::remove(MarkerPath());
    EXPECT_EQ(Unprotected(later), "made with the keyring key");
}

TEST_F(DataProtectionKeyringTest, AKeyringThatIsGoneFailsClearlyAndNothingIsRewritten) {
    const std::string blob = Protected("kept secret");
    keyring_.Stop();

    std::string plain = "untouched";
    EXPECT_EQ(DataProtection::ForCurrentUser().Unprotect(blob, &plain), DataProtectionResult::KeyUnavailable);
    EXPECT_EQ(plain, "untouched");
    std::string another;
    EXPECT_EQ(DataProtection::ForCurrentUser().Protect("new", &another), DataProtectionResult::KeyUnavailable);
    {
        // With no bus at all a first use would make a key file. The marker left by the first
        // Protect turns that into KeyUnavailable, which keeps a second key from appearing beside
        // the one in the keyring.
        const testing::ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        EXPECT_EQ(DataProtection::ForCurrentUser().Protect("new", &another), DataProtectionResult::KeyUnavailable);
    }
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
    EXPECT_TRUE(std::filesystem::exists(MarkerPath()));
}

}  // namespace
}  // namespace vopa::platform
