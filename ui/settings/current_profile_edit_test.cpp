/*
 * Runs profile edits against a real store in temporary folders and compares the stored profile
 * with a separately built expectation. The table of cases pairs each edit with the same change
 * made directly on a message, or with null where the edit must be refused. A counter on the
 * store's signal shows that a successful edit is announced once and a refused one not at all. The
 * remaining tests cover lookup by action, restoring defaults and the static helpers.
 */
#include "ui/settings/current_profile_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/testing/temp_config_folders.h"

namespace vopa {
namespace {

using Profile = client::InputProfile;

// The built-in Windows profile of a fresh store, being edited.
class CurrentProfileEditTest : public ::testing::Test {
protected:
    // The counter is connected after the start-up sequence, so announcements made while the store
    // fills itself are not counted.
    CurrentProfileEditTest() {
        store.RunStartUpSequence();
        store.ProfilesChanged.connect([this] { ++changes; });
        edit.SetProfileId(kWindowsProfileId);
    }
    // Looks the profile up on each call and returns a reference into the store; it requires the
    // Windows profile to be there, as a missing index is not handled.
    const Profile& Stored() { return store.profiles().profiles(store.FindProfileIndex(kWindowsProfileId)); }

    // Members are built in this order and destroyed in reverse: the folders outlive the store, the
    // store is given preferences, and edit holds a reference to the store.
    platform::testing::TempConfigFolders folders;
    Preferences preferences;
    InputProfileHelper store{preferences};
    CurrentProfileEdit edit{store};
    int changes = 0;
};

// One row of the table; the name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct EditCase {
    const char* name;
    std::function<bool(CurrentProfileEdit&)> edit;
    // What the edit does to the stored profile; null for a refused edit.
    std::function<void(Profile&)> expected;
};

class CurrentProfileEdits : public CurrentProfileEditTest, public ::testing::WithParamInterface<EditCase> {};

// The snapshot has to be a copy taken before the edit, since a reference would compare the stored
// profile with itself. Comparing whole serialised messages also catches an edit that disturbs some
// other field.
TEST_P(CurrentProfileEdits, ReplaceTheStoredProfileAndAnnounceIt) {
    Profile expected = Stored();
    const bool done = GetParam().edit(edit);
    // An empty std::function compares equal to nullptr, so this expects success exactly where an
    // expected change is given.
    EXPECT_EQ(done, GetParam().expected != nullptr);
    if (GetParam().expected) GetParam().expected(expected);
    EXPECT_EQ(Stored().SerializeAsString(), expected.SerializeAsString());
    EXPECT_EQ(changes, done ? 1 : 0);
}

// Used for both the edit and its expectation, so the two sides differ only if the edit loses or
// alters a field. The target key tells the added conversion from the replaced one.
client::InputProfileKeyboardMapping Conversion(uint32_t toKey) {
    client::InputProfileKeyboardMapping conversion = CurrentProfileEdit::NewConversion();
    conversion.set_from_key('a');
    conversion.set_to_key(toKey);
    return conversion;
}

// The refused cases sit just or far outside the valid ranges: conversion row 1000, row -1 for no
// current row, action 99, and mouse row 4, one past the last. Action 3 stands at index 2 of the
// default list, which is why the shortcut case expects a change there.
INSTANTIATE_TEST_SUITE_P(
    Edits, CurrentProfileEdits,
    ::testing::Values(
        EditCase{"ConversionsOff", [](auto& e) { return e.SetConversionsEnabled(false); },
                 [](Profile& p) { p.mutable_keyboard_mappings()->set_conversions_enabled(false); }},
        EditCase{"ModifiersDeferred", [](auto& e) { return e.SetModifiersDeferred(true); },
                 [](Profile& p) { p.mutable_keyboard_mappings()->set_no_modifier_defer(false); }},
        EditCase{"ModifiersNotDeferred", [](auto& e) { return e.SetModifiersDeferred(false); },
                 [](Profile& p) { p.mutable_keyboard_mappings()->set_no_modifier_defer(true); }},
        EditCase{"SecondConversionOff", [](auto& e) { return e.SetConversionEnabled(1, false); },
                 [](Profile& p) { p.mutable_keyboard_mappings()->mutable_mappings(1)->set_enabled(false); }},
        EditCase{"ConversionRowPastTheEnd", [](auto& e) { return e.SetConversionEnabled(1000, false); }, nullptr},
        EditCase{"ConversionReplaced", [](auto& e) { return e.ReplaceConversion(0, Conversion('b')); },
                 [](Profile& p) { *p.mutable_keyboard_mappings()->mutable_mappings(0) = Conversion('b'); }},
        EditCase{"ConversionAdded", [](auto& e) { return e.AddConversion(Conversion('c')); },
                 [](Profile& p) { *p.mutable_keyboard_mappings()->add_mappings() = Conversion('c'); }},
        EditCase{"FirstConversionDeleted", [](auto& e) { return e.DeleteConversion(0); },
                 [](Profile& p) { p.mutable_keyboard_mappings()->mutable_mappings()->DeleteSubrange(0, 1); }},
        EditCase{"NoCurrentRowDeleted", [](auto& e) { return e.DeleteConversion(-1); }, nullptr},
        EditCase{"FullscreenShortcutOff", [](auto& e) { return e.SetShortcutEnabled(3, false); },
                 [](Profile& p) { p.mutable_key_shortcuts()->mutable_shortcuts(2)->set_enabled(false); }},
        EditCase{"UnknownShortcut", [](auto& e) { return e.SetShortcutEnabled(99, false); }, nullptr},
        EditCase{"SendOnConnect", [](auto& e) { return e.SetSendSystemShortcutsIndex(1); },
                 [](Profile& p) { p.mutable_key_shortcuts()->set_send_system_shortcuts(client::SEND_SHORTCUTS_ON_CONNECT); }},
        EditCase{"SendNever", [](auto& e) { return e.SetSendSystemShortcutsIndex(0); },
                 [](Profile& p) { p.mutable_key_shortcuts()->set_send_system_shortcuts(client::SEND_SHORTCUTS_NEVER); }},
        EditCase{"ScrollOn", [](auto& e) { return e.SetMouseEnabled(CurrentProfileEdit::kScrollRow, true); },
                 [](Profile& p) { p.mutable_mouse()->mutable_scroll()->set_enabled(true); }},
        EditCase{"MouseRowPastTheEnd", [](auto& e) { return e.SetMouseEnabled(4, true); }, nullptr},
        EditCase{"MiddleClickReplaced",
                 [](auto& e) {
                     client::InputProfileMouseMapping mapping;
                     // Only the modifiers are set, so a merge instead of a replacement would keep
                     // the old mapping's other fields and fail the comparison with the cleared
                     // one.
                     mapping.set_modifiers(0x10);
                     return e.ReplaceMouseMapping(CurrentProfileEdit::kMiddleClickRow, mapping);
                 },
                 [](Profile& p) {
                     p.mutable_mouse()->mutable_middle_click()->Clear();
                     p.mutable_mouse()->mutable_middle_click()->set_modifiers(0x10);
                 }},
        EditCase{"ProfileNoLongerStored",
                 [](auto& e) {
                     // Stored() still looks up the Windows profile, so the case also proves that a
                     // stale id does not change a neighbour.
                     e.SetProfileId("gone");
                     return e.SetConversionsEnabled(false);
                 },
                 nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CurrentProfileEditTest, AShortcutIsFoundByItsActionInAReorderedList) {
    auto* shortcuts = store.profiles().mutable_profiles(0)->mutable_key_shortcuts()->mutable_shortcuts();
    std::reverse(shortcuts->begin(), shortcuts->end());
    // Makes sure the reversal really moved action 3 away from index 2; otherwise an edit by
    // position would pass as well.
    ASSERT_NE(Stored().key_shortcuts().shortcuts(2).action(), 3);

    ASSERT_TRUE(edit.SetShortcutEnabled(3, false));

    // Looks at the whole list, so switching off a second entry by mistake fails too. This relies
    // on the defaults having each shortcut enabled.
    for (const auto& entry : Stored().key_shortcuts().shortcuts()) {
        EXPECT_EQ(entry.enabled(), entry.action() != 3) << entry.action();
    }
}

TEST_F(CurrentProfileEditTest, RestoreDefaultsKeepsNameAndIdAndAnnouncesIt) {
    client::InputProfile* home = store.NewProfile();
    home->set_name("Home");
    const std::string id = home->id();
    edit.SetProfileId(id);
    // Moves the profile away from its initial state first, and the counter is then reset so that
    // only the restore is counted.
    ASSERT_TRUE(edit.SetConversionsEnabled(false));
    changes = 0;

    ASSERT_TRUE(edit.RestoreDefaults(kMacProfileId));

    EXPECT_EQ(changes, 1);
    // Built from an empty message, so anything left over from the earlier profile beyond name and
    // id shows up as a difference.
    Profile expected;
    MacProfileDefaults(expected);
    expected.set_name("Home");
    expected.set_id(id);
    EXPECT_EQ(edit.profile()->SerializeAsString(), expected.SerializeAsString());
    // An unknown source id must be refused without a second announcement.
    EXPECT_FALSE(edit.RestoreDefaults("not built in"));
    EXPECT_EQ(changes, 1);
}

TEST(CurrentProfileEditStatics, SendSystemShortcutsIndexOfEachStoredValue) {
    Profile profile;
    // An empty profile has no shortcuts message at all and must read as item 0.
    EXPECT_EQ(CurrentProfileEdit::SendSystemShortcutsIndex(profile), 0);
    profile.mutable_key_shortcuts()->set_send_system_shortcuts(client::SEND_SHORTCUTS_ON_CONNECT);
    EXPECT_EQ(CurrentProfileEdit::SendSystemShortcutsIndex(profile), 1);
    profile.mutable_key_shortcuts()->set_send_system_shortcuts(client::SEND_SHORTCUTS_IN_FULLSCREEN);
    EXPECT_EQ(CurrentProfileEdit::SendSystemShortcutsIndex(profile), 2);
}

// The has_ checks separate a modifier field present with the value zero from a key that was not
// set.
TEST(CurrentProfileEditStatics, ANewConversionHasNoScanCodeAndPresentModifiers) {
    const client::InputProfileKeyboardMapping conversion = CurrentProfileEdit::NewConversion();
    EXPECT_TRUE(conversion.enabled());
    EXPECT_TRUE(conversion.has_from_modifiers());
    EXPECT_TRUE(conversion.has_from_side_modifiers());
    EXPECT_EQ(conversion.from_scan_code(), kNoScanCode);
    EXPECT_FALSE(conversion.has_from_key());
    EXPECT_FALSE(conversion.has_to_key());
}

}  // namespace
}  // namespace vopa
