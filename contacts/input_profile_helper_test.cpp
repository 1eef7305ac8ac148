#include "contacts/input_profile_helper.h"

#include <gtest/gtest.h>

#include <string>

#include "base/streams/base64.h"
#include "base/testing/instance_capture.h"
#include "contacts/preference_keys.h"
#include "platform/testing/temp_config_folders.h"

namespace vopa {
namespace {

using namespace std::string_literals;
using client::InputProfiles;

InputProfiles TwoProfiles() {
    InputProfiles profiles;
    auto* windows = profiles.add_profiles();
    windows->set_id("com.quorix.vopa.mac.input.windows");
    windows->set_name("Windows");
    windows->mutable_keyboard_mappings()->set_conversions_enabled(true);
    auto* mac = profiles.add_profiles();
    mac->set_id("com.quorix.vopa.mac.input.mac");
    mac->set_name("macOS");
    return profiles;
}

// One frame of `profiles`, as the store keeps it, for messages under 128 bytes.
std::string Frame(const InputProfiles& profiles) {
    const std::string body = profiles.SerializeAsString();
    return std::string(1, static_cast<char>(body.size())) + body;
}

class InputProfileHelperTest : public ::testing::Test {
protected:
    std::string StoredText() const { return preferences_.GetString(preference_keys::kInputProfiles, "<absent>"); }

    platform::testing::TempConfigFolders folders_;
    testing::InstanceCapture log_;
    Preferences preferences_;
    InputProfileHelper helper_{preferences_};
};

TEST_F(InputProfileHelperTest, StartsEmptyAndReadsNothingUntilLoad) {
    preferences_.SetBlob(preference_keys::kInputProfiles, Frame(TwoProfiles()));
    InputProfileHelper helper(preferences_);
    EXPECT_EQ(helper.profiles().profiles_size(), 0);

    ASSERT_TRUE(helper.Load());
    EXPECT_EQ(helper.profiles().SerializeAsString(), TwoProfiles().SerializeAsString());
    EXPECT_TRUE(log_.entries().empty());
}

TEST_F(InputProfileHelperTest, SaveStoresOneFrameAndLoadsItBack) {
    helper_.profiles() = TwoProfiles();
    helper_.Save();
    EXPECT_EQ(StoredText(), Base64Encode(Frame(TwoProfiles())));
    EXPECT_EQ(helper_.profiles().SerializeAsString(), TwoProfiles().SerializeAsString());

    InputProfileHelper other(preferences_);
    ASSERT_TRUE(other.Load());
    EXPECT_EQ(other.profiles().profiles(1).name(), "macOS");
}

TEST_F(InputProfileHelperTest, BytesAfterTheFrameAreIgnored) {
    preferences_.SetBlob(preference_keys::kInputProfiles, Frame(TwoProfiles()) + "trailing");
    ASSERT_TRUE(helper_.Load());
    EXPECT_EQ(helper_.profiles().profiles_size(), 2);
}

struct UnloadableCase {
    const char* label;
    std::string storedText;
    const char* errorLine;  // null when nothing is logged
};
void PrintTo(const UnloadableCase& c, std::ostream* out) { *out << c.label; }

class InputProfileHelperUnloadableTest : public InputProfileHelperTest,
                                         public ::testing::WithParamInterface<UnloadableCase> {};

TEST_P(InputProfileHelperUnloadableTest, LeavesTheProfilesInMemoryAlone) {
    preferences_.SetString(preference_keys::kInputProfiles, GetParam().storedText);
    helper_.profiles() = TwoProfiles();
    EXPECT_FALSE(helper_.Load());
    EXPECT_EQ(helper_.profiles().SerializeAsString(), TwoProfiles().SerializeAsString());

    std::vector<std::string> errors;
    for (const auto& entry : log_.entries()) {
        if (entry.level == 60) errors.push_back(entry.component + ": " + entry.text);
    }
    if (GetParam().errorLine == nullptr) {
        EXPECT_TRUE(errors.empty());
    } else {
        EXPECT_EQ(errors, std::vector<std::string>{GetParam().errorLine});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blobs, InputProfileHelperUnloadableTest,
    ::testing::Values(UnloadableCase{"Empty", "", nullptr},
                      UnloadableCase{"NotBase64", "*not base64*", nullptr},
                      UnloadableCase{"FrameCutShort", Base64Encode("\x20\x12\x01"s), nullptr},
                      UnloadableCase{"LengthOver32Bits", Base64Encode("\xff\xff\xff\xff\x1f\x12\x01"s),
                                     "inputprofile_helper: Bad message length in stream - cannot read on"},
                      // Field 2 claims 5 bytes where the frame has 1.
                      UnloadableCase{"NotAMessage", Base64Encode("\x03\x12\x05x"s),
                                     "inputprofile_helper: Unable to parse message from stream - skipping"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(InputProfileHelperTest, NothingStoredLoadsNothing) {
    helper_.profiles() = TwoProfiles();
    EXPECT_FALSE(helper_.Load());
    EXPECT_EQ(helper_.profiles().profiles_size(), 2);
}

TEST_F(InputProfileHelperTest, ProfilesTooLargeToStoreKeepTheStoredOnes) {
    helper_.profiles() = TwoProfiles();
    helper_.Save();
    const std::string before = StoredText();

    helper_.profiles().add_profiles()->set_name(std::string(kBase64DecodeLimit, 'n'));
    helper_.Save();
    EXPECT_EQ(StoredText(), before);
    EXPECT_EQ(helper_.profiles().profiles_size(), 3);
    const auto entries = log_.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].component, "inputprofile_helper");
    EXPECT_EQ(entries[0].text, "Default input profile conversion status: false, length: 0, string:");
}

// The process-wide objects stay bound to the folders of the first test that
// uses them, so this is the only test that does.
TEST(ProcessInstancesTest, AreOneEachAndTheStoreUsesTheProcessPreferences) {
    platform::testing::TempConfigFolders folders;
    Preferences& preferences = Preferences::Instance();
    InputProfileHelper& helper = InputProfileHelper::Instance();
    EXPECT_EQ(&preferences, &Preferences::Instance());
    EXPECT_EQ(&helper, &InputProfileHelper::Instance());

    helper.profiles() = TwoProfiles();
    helper.Save();
    EXPECT_EQ(preferences.GetInputProfilesBlob(), Frame(TwoProfiles()));
    EXPECT_EQ(Preferences().GetInputProfilesBlob(), Frame(TwoProfiles()));
}

}  // namespace
}  // namespace vopa
