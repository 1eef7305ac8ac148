/*
 * Runs the input profile store over a real Preferences object kept in temporary folders. The base
 * fixture gives each of its tests a store with its own preferences and log capture; the derived
 * fixtures add case tables or run start-up first. A test usually writes the preference or the
 * profiles in memory, calls the store, then compares serialised messages, the stored Base64 text
 * or the logged lines. Comparing whole serialised messages catches a change in any field, not just
 * the ones a test names.
 */
#include "contacts/input_profile_helper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/signals/signal_connections.h"
#include "base/streams/base64.h"
#include "base/testing/instance_capture.h"
#include "base/testing/manual_thread_runner.h"
#include "contacts/input_profile_defaults.h"
#include "contacts/preference_keys.h"
#include "platform/testing/run_program.h"
#include "platform/testing/temp_config_folders.h"

namespace vopa {
namespace {

using namespace std::string_literals;
using client::InputProfiles;

// Carries the same names as the built-in profiles but no mappings, so a test can tell a kept value
// from a rebuilt one: the built-in macOS profile has 14 mappings, this one has 0.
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
    // A single byte is a complete varint length only below 128, because the top bit would announce
    // another byte. Adding fields to TwoProfiles must keep its body under that size.
    const std::string body = profiles.SerializeAsString();
    return std::string(1, static_cast<char>(body.size())) + body;
}

// The member order matters. The temporary folders exist before preferences_ is built, and helper_
// keeps a reference to preferences_, so it comes last and is destroyed first.
class InputProfileHelperTest : public ::testing::Test {
protected:
    // Gives the preference's raw text, still in Base64. The fallback text keeps a missing
    // preference distinct from one that holds an empty text.
    std::string StoredText() const { return preferences_.GetString(preference_keys::kInputProfiles, "<absent>"); }

    platform::testing::TempConfigFolders folders_;
    testing::InstanceCapture log_;
    Preferences preferences_;
    InputProfileHelper helper_{preferences_};
};

TEST_F(InputProfileHelperTest, StartsEmptyAndReadsNothingUntilLoad) {
    // The value is stored before the second store is built, so a constructor that read it would
    // show two profiles instead of none.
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
    // Pins the stored form itself, the Base64 text of length byte plus message, which a save and
    // load through the same code could not do.
    EXPECT_EQ(StoredText(), Base64Encode(Frame(TwoProfiles())));
    EXPECT_EQ(helper_.profiles().SerializeAsString(), TwoProfiles().SerializeAsString());

    // A second store starts empty, so what it shows after Load can only have come from the
    // preference.
    InputProfileHelper other(preferences_);
    ASSERT_TRUE(other.Load());
    EXPECT_EQ(other.profiles().profiles(1).name(), "macOS");
}

TEST_F(InputProfileHelperTest, BytesAfterTheFrameAreIgnored) {
    // The length byte ends the message, so the eight extra bytes must not reach the parser, which
    // would otherwise read them as more fields.
    preferences_.SetBlob(preference_keys::kInputProfiles, Frame(TwoProfiles()) + "trailing");
    ASSERT_TRUE(helper_.Load());
    EXPECT_EQ(helper_.profiles().profiles_size(), 2);
}

// The stored text goes in through SetString, not SetBlob, so that a case can hold text that is not
// Base64 at all.
struct UnloadableCase {
    const char* label;
    std::string storedText;
    const char* errorLine;  // null when nothing is logged
};
// GoogleTest finds this overload by argument type and prints the label instead of the bytes of the
// struct.
void PrintTo(const UnloadableCase& c, std::ostream* out) { *out << c.label; }

class InputProfileHelperUnloadableTest : public InputProfileHelperTest,
                                         public ::testing::WithParamInterface<UnloadableCase> {};

// Memory is filled first, so a Load that cleared the profiles or parsed straight into them would
// be caught by the comparison.
TEST_P(InputProfileHelperUnloadableTest, LeavesTheProfilesInMemoryAlone) {
    preferences_.SetString(preference_keys::kInputProfiles, GetParam().storedText);
    helper_.profiles() = TwoProfiles();
    EXPECT_FALSE(helper_.Load());
    EXPECT_EQ(helper_.profiles().SerializeAsString(), TwoProfiles().SerializeAsString());

    std::vector<std::string> errors;
    for (const auto& entry : log_.entries()) {
        // Entries of other levels are skipped, so a case without an errorLine may still log
        // something at another level.
        if (entry.level == 60) errors.push_back(entry.component + ": " + entry.text);
    }
    if (GetParam().errorLine == nullptr) {
        EXPECT_TRUE(errors.empty());
    } else {
        EXPECT_EQ(errors, std::vector<std::string>{GetParam().errorLine});
    }
}

// A frame that merely ends early is silent: 0x20 promises 32 bytes and two follow. The other two
// framed cases log one line each. In LengthOver32Bits the first four bytes give 28 bits and 0x1f
// adds five more, which makes a 33-bit length. NotAMessage has a complete three-byte frame, so
// reading it succeeds and only the message parse fails.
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
    // The preference was never set here, unlike the "Empty" case above, which stores an empty
    // text.
    helper_.profiles() = TwoProfiles();
    EXPECT_FALSE(helper_.Load());
    EXPECT_EQ(helper_.profiles().profiles_size(), 2);
}

TEST_F(InputProfileHelperTest, ProfilesTooLargeToStoreKeepTheStoredOnes) {
    helper_.profiles() = TwoProfiles();
    helper_.Save();
    const std::string before = StoredText();

    // The name alone is as long as the limit, so the message around it is already over it before
    // Base64 makes it longer.
    helper_.profiles().add_profiles()->set_name(std::string(kBase64DecodeLimit, 'n'));
    helper_.Save();
    EXPECT_EQ(StoredText(), before);
    // Three, not two: the failed save skips the load back, which would have replaced memory with
    // the two stored profiles.
    EXPECT_EQ(helper_.profiles().profiles_size(), 3);
    const auto entries = log_.entries();
    // One entry in total also means that the first, successful Save logged nothing.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].component, "inputprofile_helper");
    EXPECT_EQ(entries[0].text, "Default input profile conversion status: false, length: 0, string:");
}

// The process-wide objects stay bound to the folders of the first test that
// uses them, so this is the only test that does.
TEST(ProcessInstancesTest, AreOneEachAndTheStoreUsesTheProcessPreferences) {
    // The folders have to be in place before the first Instance() call, since the process-wide
    // store is made on first use.
    platform::testing::TempConfigFolders folders;
    Preferences& preferences = Preferences::Instance();
    InputProfileHelper& helper = InputProfileHelper::Instance();
    EXPECT_EQ(&preferences, &Preferences::Instance());
    EXPECT_EQ(&helper, &InputProfileHelper::Instance());

    helper.profiles() = TwoProfiles();
    helper.Save();
    EXPECT_EQ(preferences.GetInputProfilesBlob(), Frame(TwoProfiles()));
    // A fresh Preferences object sees the value too, so it has left the process-wide object's own
    // memory.
    EXPECT_EQ(Preferences().GetInputProfilesBlob(), Frame(TwoProfiles()));
}

// Keeps the texts in log order, so back() gives the last error logged.
std::vector<std::string> ErrorLines(const testing::InstanceCapture& log) {
    std::vector<std::string> errors;
    for (const auto& entry : log.entries()) {
        if (entry.level == 60) errors.push_back(entry.text);
    }
    return errors;
}

std::vector<std::string> Names(const InputProfiles& profiles) {
    std::vector<std::string> names;
    for (const auto& profile : profiles.profiles()) names.push_back(profile.name());
    return names;
}

// Binary mode keeps line ends as they are for an exact comparison. A file that cannot be opened
// reads as an empty text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The compiler's own reading of serialised InputProfiles.
std::string ProtocDecode(const std::string& message) {
    const auto result = platform::testing::RunProgram(
        {VOPA_PROTOC, "--decode=vopa.client.InputProfiles", std::string("-I") + VOPA_PROTO_ROOT,
         std::string(VOPA_PROTO_ROOT) + "/contacts/proto/input_profiles.proto"},
        message);
    // The marker differs from the empty text ReadFile gives for a missing file, so two failures
    // cannot compare as equal.
    if (!result || result->exitCode != 0) return "<protoc failed>";
    return result->output;
}

// Splits a stored frame into its varint length and the bytes after it.
bool SplitFrame(const std::string& frame, uint64_t& length, std::string& rest) {
    // Frame cannot serve here, because the built-in profiles need more than one length byte. Each
    // byte adds seven bits, lowest first: 0xAC 0x02 gives 0x2C + (2 << 7) = 300. The value is
    // widened before the shift because the fifth byte reaches bit 34. Without an ending byte among
    // the first five the result is false and rest is left alone.
    length = 0;
    for (std::size_t i = 0; i < frame.size() && i < 5; ++i) {
        const auto byte = static_cast<uint8_t>(frame[i]);
        length |= uint64_t{byte & 0x7fu} << (7 * i);
        if ((byte & 0x80) == 0) {
            rest = frame.substr(i + 1);
            return true;
        }
    }
    return false;
}

// The stored bytes are decoded by protoc and compared with a text file, so the expected content
// does not come from the C++ code that builds the profiles.
TEST_F(InputProfileHelperTest, FirstStartStoresTheBuiltInProfilesAsTheTablesGiveThem) {
    helper_.RunStartUpSequence();
    EXPECT_EQ(Names(helper_.profiles()), (std::vector<std::string>{"Windows", "macOS"}));

    uint64_t length = 0;
    std::string message;
    ASSERT_TRUE(SplitFrame(Base64DecodeToString(StoredText()), length, message));
    // Equal sizes mean that nothing follows the one frame.
    EXPECT_EQ(length, message.size());
    EXPECT_EQ(ProtocDecode(message), ReadFile(VOPA_CONTACTS_TESTDATA "/built_in_input_profiles.txt"));
    EXPECT_EQ(helper_.profiles().SerializeAsString(), message);
    EXPECT_EQ(ErrorLines(log_), std::vector<std::string>{});
}

// These bytes are stored through SetBlob, so each case gets past Base64 decoding and tests the
// frame or the message.
struct StartUpCase {
    const char* label;
    std::string storedBytes;
    bool keepsStored;
};
void PrintTo(const StartUpCase& c, std::ostream* out) { *out << c.label; }

class InputProfileHelperStartUpTest : public InputProfileHelperTest,
                                      public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(InputProfileHelperStartUpTest, RebuildsTheBuiltInsOverWhatDoesNotParse) {
    preferences_.SetBlob(preference_keys::kInputProfiles, GetParam().storedBytes);
    helper_.RunStartUpSequence();
    if (GetParam().keepsStored) {
        EXPECT_EQ(Names(helper_.profiles()), (std::vector<std::string>{"Windows", "macOS"}));
        // No mappings means the stored macOS profile was kept; a rebuilt one would have 14.
        EXPECT_EQ(helper_.profiles().profiles(1).keyboard_mappings().mappings_size(), 0);
        EXPECT_EQ(ErrorLines(log_), std::vector<std::string>{});
        return;
    }
    // Only the last error is compared, because reading the frame may log its own line first, as it
    // does for bytes that are not a message.
    EXPECT_EQ(ErrorLines(log_).back(), "Could not parse Input Profiles from Preferences");
    EXPECT_EQ(Names(helper_.profiles()), (std::vector<std::string>{"Windows", "macOS"}));
    EXPECT_EQ(helper_.profiles().profiles(1).keyboard_mappings().mappings_size(), 14);
    // Loading through another store shows that the rebuilt profiles were also saved, not just put
    // in memory.
    InputProfileHelper reloaded(preferences_);
    ASSERT_TRUE(reloaded.Load());
    EXPECT_EQ(reloaded.profiles().SerializeAsString(), helper_.profiles().SerializeAsString());
}

// The cut frame keeps its length byte and 19 bytes of the body, while the two ids alone take more
// than 60, so the promised length cannot be met.
INSTANTIATE_TEST_SUITE_P(
    StoredBytes, InputProfileHelperStartUpTest,
    ::testing::Values(StartUpCase{"NotAMessage", "\x03\x12\x05x"s, false},
                      StartUpCase{"LengthBeyondTheBytes", Frame(TwoProfiles()).substr(0, 20), false},
                      StartUpCase{"TrailingBytesIgnored", Frame(TwoProfiles()) + "\x12\x05tail"s, true}),
    [](const auto& info) { return std::string(info.param.label); });

// After start-up index 0 is "Windows" and index 1 "macOS", so the first profile a test adds is at
// index 2.
class InputProfileOperationsTest : public InputProfileHelperTest {
protected:
    void SetUp() override { helper_.RunStartUpSequence(); }

    const client::InputProfile& At(int index) { return helper_.profiles().profiles(index); }
};

TEST_F(InputProfileOperationsTest, DuplicatesGetANewLowerCaseIdAndOneMoreCopySuffix) {
    const std::regex uuid("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$");
    const client::InputProfile* copy = helper_.DuplicateProfile(kMacProfileId);
    ASSERT_NE(copy, nullptr);
    // The result points at the element in the store, not at a separate copy, so callers can edit
    // it in place.
    EXPECT_EQ(copy, &At(2));
    EXPECT_EQ(copy->name(), "macOS Copy");
    EXPECT_TRUE(std::regex_match(copy->id(), uuid)) << copy->id();
    EXPECT_EQ(copy->keyboard_mappings().mappings_size(), 14);
    // With the id and name set back, the copy must serialise exactly like its source, which proves
    // that nothing else differs.
    client::InputProfile renamed = *copy;
    renamed.set_id(kMacProfileId);
    renamed.set_name("macOS");
    EXPECT_EQ(renamed.SerializeAsString(), At(1).SerializeAsString());

    const std::string firstCopyId = copy->id();
    const client::InputProfile* second = helper_.DuplicateProfile(firstCopyId);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name(), "macOS Copy Copy");
    EXPECT_TRUE(std::regex_match(second->id(), uuid));
    EXPECT_NE(second->id(), firstCopyId);
}

TEST_F(InputProfileOperationsTest, NewProfileHasTheCommonDefaultsAndNoConversions) {
    const client::InputProfile* created = helper_.NewProfile();
    ASSERT_EQ(created, &At(2));
    EXPECT_EQ(created->name(), "New Profile");
    // 32 hexadecimal digits and four hyphens.
    EXPECT_EQ(created->id().size(), 36u);
    EXPECT_TRUE(created->keyboard_mappings().conversions_enabled());
    EXPECT_EQ(created->keyboard_mappings().mappings_size(), 0);
    EXPECT_EQ(created->key_shortcuts().shortcuts_size(), 15);
    EXPECT_TRUE(created->mouse().scroll().wheel());
    // The earlier pointer stays usable after another profile is appended, because a repeated
    // message field keeps its elements in place when it grows.
    EXPECT_NE(helper_.NewProfile()->id(), created->id());
}

TEST_F(InputProfileOperationsTest, RestoringKeepsIdNameAndPlace) {
    client::InputProfile* work = helper_.NewProfile();
    work->set_name("Work");
    const std::string id = work->id();
    // A profile after "Work" is needed to test its place: removing and appending it again would
    // put it behind "Last".
    helper_.NewProfile()->set_name("Last");

    helper_.RestoreDefaults(kMacProfileId, id);
    ASSERT_EQ(Names(helper_.profiles()), (std::vector<std::string>{"Windows", "macOS", "Work", "Last"}));
    client::InputProfile expected;
    MacProfileDefaults(expected);
    expected.set_name("Work");
    expected.set_id(id);
    EXPECT_EQ(At(2).SerializeAsString(), expected.SerializeAsString());
}

TEST_F(InputProfileOperationsTest, UnknownOrNonBuiltInIdsChangeNothing) {
    const std::string userId = helper_.NewProfile()->id();
    const std::string before = helper_.profiles().SerializeAsString();

    // Here the target exists but the source id is not built in; the next call has a built-in
    // source and no such target.
    helper_.RestoreDefaults(userId, kMacProfileId);
    helper_.RestoreDefaults(kMacProfileId, "no such profile");
    EXPECT_EQ(helper_.DuplicateProfile("no such profile"), nullptr);
    EXPECT_EQ(helper_.profiles().SerializeAsString(), before);
}

TEST_F(InputProfileOperationsTest, IdsAreComparedByteForByte) {
    EXPECT_EQ(helper_.FindProfileIndex(kWindowsProfileId), 0);
    EXPECT_EQ(helper_.FindProfileIndex(kMacProfileId), 1);
    EXPECT_EQ(helper_.FindProfileIndex("COM.QUORIX.VOPA.MAC.INPUT.MAC"), -1);
    EXPECT_EQ(helper_.FindProfileIndex(""), -1);
    EXPECT_TRUE(IsBuiltInProfileId(kMacProfileId));
    EXPECT_FALSE(IsBuiltInProfileId("Com.quorix.vopa.mac.input.mac"));
}

// Sessions subscribe through their lifetime token, delivered on their runner.
TEST_F(InputProfileHelperTest, AnEmissionPostsOneRebuildToEachLiveSubscriber) {
    // Declaration order sets lifetimes: the runner uses the clock, and both connection objects,
    // destroyed first, use the runner.
    testing::ManualClock clock;
    testing::ManualThreadRunner runner(clock);
    int liveRebuilds = 0, goneRebuilds = 0;
    auto live = std::make_unique<SignalConnections>("live session", &runner);
    auto gone = std::make_unique<SignalConnections>("closed session", &runner);
    live->ConnectAsync(helper_.ProfilesChanged, [&] { ++liveRebuilds; });
    gone->ConnectAsync(helper_.ProfilesChanged, [&] { ++goneRebuilds; });
    // Destroyed before the emission, so its callback must not run even though it was connected.
    gone.reset();

    helper_.ProfilesChanged();
    // Still zero, since emitting only posts the callback; it runs when the runner is pumped.
    EXPECT_EQ(liveRebuilds, 0);
    runner.RunPending();
    EXPECT_EQ(liveRebuilds, 1);
    EXPECT_EQ(goneRebuilds, 0);
}

}  // namespace
}  // namespace vopa
