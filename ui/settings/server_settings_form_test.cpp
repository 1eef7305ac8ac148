/*
 * Checks the settings form without a window: records go in as contacts, the form turns them into
 * fields, a test edits those fields as a user would, and saving must leave the expected values in
 * the same records. The fixture owns one form whose current selection links the steps, so loading
 * has to come before saving or counting save requests. Three parameterised suites carry most of
 * the cases: which pages a selection offers, how several computers are shown and written back, and
 * how an address text is stored. Single tests cover the mixed RDP and Corran selection, the VNC
 * limits, the stored monitor layouts and the address format.
 */
#include "ui/settings/server_settings_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/logging/log.h"
#include "base/logging/logger.h"
#include "base/testing/instance_capture.h"
#include "contacts/contact_keys.h"
#include "contacts/input_profile_defaults.h"
#include "contacts/monitor_config_store.h"
#include "contacts/server_contact_codes.h"
#include "platform/testing/temp_config_folders.h"

namespace vopa {
namespace {

namespace keys = contact_keys;
using Page = ServerSettingsPage;

constexpr int kRdp = protocol_type::kRdp;
constexpr int kVnc = protocol_type::kVnc;
constexpr int kCorran = protocol_type::kCorran;
constexpr int kDirect = connection_type::kDirect;
constexpr int kCloud = connection_type::kCloud;

// Several computers made without a name all share "pc", so their name field shows a common value.
// Tests that need differing names pass their own.
std::shared_ptr<ServerContact> Computer(int protocol, int connection, const std::string& name = "pc") {
    std::shared_ptr<ServerContact> contact = CreateServerContact(protocol);
    contact->SetInt(keys::kConnectionTypeCode, connection);
    contact->SetDisplayName(name);
    return contact;
}

// The order matters, because tests pick profiles by entry index. With "Auto" and a separator in
// front, the Windows profile is entry 2; with a blank entry ahead of those, each index moves up by
// one.
client::InputProfiles BuiltInProfiles() {
    client::InputProfiles profiles;
    WindowsProfileDefaults(*profiles.add_profiles());
    MacProfileDefaults(*profiles.add_profiles());
    auto* work = profiles.add_profiles();
    work->set_id("work-id");
    work->set_name("Work");
    return profiles;
}

class ServerSettingsFormTest : public ::testing::Test {
protected:
    // Replaces the form's selection before loading, and a later form.Save writes into that
    // selection. Fields from one Load should therefore be saved before another Load selects
    // different computers.
    ServerSettingsFields Load(ServerContacts contacts) {
        form.SetContacts(std::move(contacts));
        return form.Load(BuiltInProfiles());
    }
    int SaveRequests() const { return saves; }
    // Connects to the contacts the form holds at this moment, so it must run after Load has
    // selected them and before the Save to be counted. A second call on the same contacts would
    // count each request twice.
    void CountSaves() {
        for (const auto& c : form.contacts()) c->SaveRequested.connect([this] { ++saves; });
    }

    // Members are built in declaration order and destroyed in reverse. The temporary folders
    // therefore exist before the preferences are created and outlive them, and the form, which
    // keeps a reference to the preferences, comes after both.
    platform::testing::TempConfigFolders folders;
    Preferences preferences;
    // The component name "ssw" is the one the address tests filter on when they count warnings.
    ServerSettingsForm form{preferences, Logger::Instance()->GetComponent("ssw")};
    int saves = 0;
};

// One selection with the exact page list it must produce. The check function covers the visibility
// flags, which the page list doesn't show.
struct PagesCase {
    const char* label;
    std::vector<std::pair<int, int>> computers;  // protocol, connection
    std::vector<Page> pages;
    std::function<void(const ServerSettingsFields&)> check;
};
// GoogleTest finds this through the argument's namespace and prints the label in failure messages
// instead of the raw bytes of the struct, so it has to stay in the same namespace as the type.
void PrintTo(const PagesCase& c, std::ostream* out) { *out << c.label; }

class ServerSettingsPagesTest : public ServerSettingsFormTest, public ::testing::WithParamInterface<PagesCase> {};

// Comparing the vectors checks the order of the pages as well as their presence, so a page that
// moves within the window also fails here.
TEST_P(ServerSettingsPagesTest, OffersThePagesThatApply) {
    ServerContacts contacts;
    for (const auto& [protocol, connection] : GetParam().computers) contacts.push_back(Computer(protocol, connection));
    const ServerSettingsFields fields = Load(contacts);
    EXPECT_EQ(fields.pages, GetParam().pages);
    GetParam().check(fields);
}

// The first three cases fix what one protocol offers alone. The last one mixes a Corran and an RDP
// computer and expects the union of their lists, in the order of the page enum: six pages each
// with AutoLogon and Display in common give ten.
INSTANTIATE_TEST_SUITE_P(
    Selections, ServerSettingsPagesTest,
    ::testing::Values(
        PagesCase{"DirectRdp",
                  {{kRdp, kDirect}},
                  {Page::Address, Page::AutoLogon, Page::Display, Page::RdpQuality, Page::RdpSharing,
                   Page::RdpPerformance},
                  [](const ServerSettingsFields& f) {
                      // These five Display flags are exactly reversed in the cloud Corran case
                      // below, so the two cases together show which options belong to which
                      // protocol.
                      EXPECT_FALSE(f.displaysInVisible);
                      EXPECT_FALSE(f.virtualDisplaysVisible);
                      EXPECT_FALSE(f.resolutionVisible);
                      EXPECT_TRUE(f.connectionBarVisible);
                      EXPECT_TRUE(f.fullscreenOnAllDisplaysVisible);
                      EXPECT_FALSE(f.rdpSharingSharedWithCorran);
                  }},
        PagesCase{"CloudCorran",
                  {{kCorran, kCloud}},
                  {Page::AutoLogon, Page::Display, Page::RtcSharing, Page::InputProfile, Page::Privacy, Page::About},
                  [](const ServerSettingsFields& f) {
                      EXPECT_FALSE(f.fullscreenOnAllDisplaysVisible);
                      EXPECT_FALSE(f.connectionBarVisible);
                      EXPECT_TRUE(f.displaysInVisible);
                      EXPECT_TRUE(f.virtualDisplaysVisible);
                      EXPECT_TRUE(f.resolutionVisible);
                  }},
        PagesCase{"DirectVnc", {{kVnc, kDirect}}, {Page::Address}, [](const ServerSettingsFields&) {}},
        PagesCase{"CorranThenRdp",
                  {{kCorran, kCloud}, {kRdp, kDirect}},
                  {Page::Address, Page::AutoLogon, Page::Display, Page::RtcSharing, Page::InputProfile,
                   Page::RdpQuality, Page::RdpSharing, Page::RdpPerformance, Page::Privacy, Page::About},
                  [](const ServerSettingsFields& f) {
                      // In a mixed selection one RDP computer is enough to bring back the two
                      // options that a Corran computer alone hides. Both kinds being present also
                      // turns on the shared title for the RDP sharing page.
                      EXPECT_TRUE(f.rdpSharingSharedWithCorran);
                      EXPECT_TRUE(f.fullscreenOnAllDisplaysVisible);
                      EXPECT_TRUE(f.connectionBarVisible);
                  }}),
    [](const auto& info) { return std::string(info.param.label); });

// The Corran computer stands first on purpose: a form that read these groups from the first
// selected contact, rather than from the first RDP one, would show the wrong values.
TEST_F(ServerSettingsFormTest, RdpGroupsShowTheFirstRdpComputerEvenAfterACorranOne) {
    auto corran = Computer(kCorran, kCloud);
    auto rdp = Computer(kRdp, kDirect);
    rdp->SetInt(keys::kAudioPlaybackCode, audio_playback::kRemote);
    rdp->SetInt(keys::kColorDepthCode, color_depth::k24Bits);
    const ServerSettingsFields f = Load({corran, rdp});
    EXPECT_EQ(f.rdpAudio.checked, audio_playback::kRemote);
    EXPECT_EQ(f.colorQuality.checked, color_depth::k24Bits);
}

// Edits four fields, of which only the name may reach the record. The other three texts are filled
// in to show that Save ignores them for this protocol, whatever they hold.
TEST_F(ServerSettingsFormTest, AVncComputerGetsOnlyItsName) {
    auto vnc = Computer(kVnc, kDirect, "old");
    vnc->SetTcpHostName("h");
    // This call only selects the computer, so that CountSaves has a contact to connect to. The
    // fields that get edited come from the second load below.
    Load({vnc});
    CountSaves();
    ServerSettingsFields f = form.Load(BuiltInProfiles());
    f.name.text = "new";
    f.username.text = "someone";
    f.password.text = "secret";
    f.address.text = "other:5901";
    form.Save(f);
    EXPECT_EQ(vnc->GetDisplayName(), "new");
    EXPECT_EQ(vnc->GetFullUsername(), "");
    EXPECT_EQ(vnc->GetPassword(), "");
    EXPECT_EQ(vnc->GetTcpHostName(), "h");
    // The counter was already connected during the second load, so a total of 1 means that loading
    // asks for no storage and that Save asks once, however many fields were edited.
    EXPECT_EQ(SaveRequests(), 1);
}

// Records in, the fields shown, the user's edits, the records out.
struct MultipleCase {
    const char* label;
    // A function rather than finished records, so each run builds its own contacts in the test
    // body and no case sees changes made by another.
    std::function<ServerContacts()> computers;
    std::function<void(const ServerSettingsFields&)> shown;
    std::function<void(ServerSettingsFields&)> edit;
    // Receives the same shared contacts that were loaded, so it sees directly what Save wrote into
    // them.
    std::function<void(const ServerContacts&)> stored;
};
void PrintTo(const MultipleCase& c, std::ostream* out) { *out << c.label; }

class ServerSettingsMultipleTest : public ServerSettingsFormTest,
                                   public ::testing::WithParamInterface<MultipleCase> {};

// Runs one case from records to fields and back. Anything the edit step leaves in its
// multiple-values state must keep its separate value on each computer.
TEST_P(ServerSettingsMultipleTest, WritesBackOnlyWhatTheUserSet) {
    const ServerContacts contacts = GetParam().computers();
    ServerSettingsFields f = Load(contacts);
    // Has to follow Load, which hands the contacts to the form, and come before Save, whose
    // requests are counted.
    CountSaves();
    // Runs before the edit, which changes the same fields object.
    GetParam().shown(f);
    GetParam().edit(f);
    form.Save(f);
    GetParam().stored(contacts);
    // One request per computer is expected even in the cases whose edit step does nothing, so Save
    // doesn't skip contacts that kept their values.
    EXPECT_EQ(SaveRequests(), static_cast<int>(contacts.size()));
}

// The computers are named "a" and "b", so the name field of such a pair starts in its
// multiple-values state. The callback gets the index 0 or 1 and can give both computers the same
// value or different ones.
ServerContacts TwoCorran(const std::function<void(ServerContact&, int)>& set) {
    ServerContacts contacts{Computer(kCorran, kCloud, "a"), Computer(kCorran, kCloud, "b")};
    for (int i = 0; i < 2; ++i) set(*contacts[i], i);
    return contacts;
}

// The RDP counterpart of TwoCorran, for fields that only RDP computers store.
ServerContacts TwoRdp(const std::function<void(ServerContact&, int)>& set) {
    ServerContacts contacts{Computer(kRdp, kDirect, "a"), Computer(kRdp, kDirect, "b")};
    for (int i = 0; i < 2; ++i) set(*contacts[i], i);
    return contacts;
}

// The cases come in contrasting groups: a differing value left alone stays as it was on each
// computer, while a value the user sets goes to all of them. Some cases also cover stored values
// that no entry or button stands for.
INSTANTIATE_TEST_SUITE_P(
    Fields, ServerSettingsMultipleTest,
    ::testing::Values(
        MultipleCase{"DifferentNamesLeftEmpty", [] { return TwoCorran([](ServerContact&, int) {}); },
                     [](const ServerSettingsFields& f) {
                         // The flag is what separates this empty text from a name the user erased.
                         // Without it, saving would blank both names.
                         EXPECT_TRUE(f.name.multiple);
                         EXPECT_EQ(f.name.text, "");
                         // A title needs a single computer, so two of them give none even before
                         // their names are compared.
                         EXPECT_FALSE(f.titleName);
                     },
                     [](ServerSettingsFields&) {},
                     [](const ServerContacts& c) {
                         EXPECT_EQ(c[0]->GetDisplayName(), "a");
                         EXPECT_EQ(c[1]->GetDisplayName(), "b");
                     }},
        MultipleCase{"DifferentNamesTyped", [] { return TwoCorran([](ServerContact&, int) {}); },
                     [](const ServerSettingsFields&) {}, [](ServerSettingsFields& f) { f.name.text = "lab"; },
                     [](const ServerContacts& c) {
                         // The edit changes only the text and leaves the multiple flag set, so
                         // text typed into a flagged field must win over the flag.
                         EXPECT_EQ(c[0]->GetDisplayName(), "lab");
                         EXPECT_EQ(c[1]->GetDisplayName(), "lab");
                     }},
        MultipleCase{"SharedUserNameCleared",
                     [] { return TwoRdp([](ServerContact& c, int) { c.SetFullUsername("corp\\ann"); }); },
                     [](const ServerSettingsFields& f) { EXPECT_EQ(f.username.text, "corp\\ann"); },
                     [](ServerSettingsFields& f) { f.username.text.clear(); },
                     [](const ServerContacts& c) {
                         // An empty text counts as an edit here because both computers had the
                         // same user name and the field showed it. In DifferentNamesLeftEmpty the
                         // same empty text leaves the records alone.
                         EXPECT_EQ(c[0]->GetFullUsername(), "");
                         EXPECT_EQ(c[1]->GetFullUsername(), "");
                     }},
        MultipleCase{"DifferentVirtualDisplaysKept",
                     [] {
                         return TwoCorran([](ServerContact& c, int i) {
                             // Both computers store the number 3, but only the second one uses it.
                             // The first counts as having no virtual displays, so the pair differs
                             // although the numbers match.
                             c.SetBool(keys::kUseVirtualMonitors, i == 1);
                             c.SetInt(keys::kNumberOfVirtualMonitors, 3);
                         });
                     },
                     [](const ServerSettingsFields& f) {
                         // Stops before the next line can dereference a null CurrentValue. Inside
                         // a lambda ASSERT leaves only the lambda, and the test body goes on to
                         // the edit and the save.
                         ASSERT_EQ(f.virtualDisplays.current, 0);
                         EXPECT_EQ(*f.virtualDisplays.CurrentValue(), -2);
                         // Blank, None, Same as this PC and a separator make four, and the numbers
                         // 1 to 4 bring the list to eight.
                         EXPECT_EQ(f.virtualDisplays.entries.size(), 8u);
                     },
                     [](ServerSettingsFields&) {},
                     [](const ServerContacts& c) {
                         EXPECT_FALSE(c[0]->GetBool(keys::kUseVirtualMonitors));
                         EXPECT_TRUE(c[1]->GetBool(keys::kUseVirtualMonitors));
                     }},
        MultipleCase{"TwoVirtualDisplaysChosen",
                     [] { return TwoCorran([](ServerContact& c, int i) { c.SetBool(keys::kUseVirtualMonitors, i); }); },
                     [](const ServerSettingsFields&) {},
                     [](ServerSettingsFields& f) {
                         f.virtualDisplays.current = 5;  // blank, None, Same as this PC, separator, 1, 2
                         // Ties the index to the entry's text, so a change in the order of the
                         // list is reported here rather than as a wrong stored number.
                         ASSERT_EQ(f.virtualDisplays.entries[5].text, "2");
                     },
                     [](const ServerContacts& c) {
                         for (const auto& computer : c) {
                             // Choosing a number must write two settings, the switch and the
                             // count. The first computer started with the switch off, so storing
                             // the count alone would have no effect there.
                             EXPECT_TRUE(computer->GetBool(keys::kUseVirtualMonitors));
                             EXPECT_EQ(computer->GetInt(keys::kNumberOfVirtualMonitors), 2);
                         }
                     }},
        MultipleCase{"DifferentProfilesKept",
                     [] {
                         return TwoCorran([](ServerContact& c, int i) {
                             c.SetString(keys::kKeyboardInputProfileId, i == 0 ? kMacProfileId : "work-id");
                         });
                     },
                     [](const ServerSettingsFields& f) {
                         // The blank entry exists only while the profiles differ. It takes index 0
                         // and pushes "Auto" to index 1.
                         EXPECT_EQ(f.inputProfile.current, 0);
                         EXPECT_EQ(f.inputProfile.entries[0].text, "");
                         EXPECT_EQ(f.inputProfile.entries[1].text, "Auto");
                     },
                     [](ServerSettingsFields&) {},
                     [](const ServerContacts& c) {
                         // The blank entry carries no id at all, which Save must treat as "leave
                         // each computer as it is" and not as the empty id of "Auto".
                         EXPECT_EQ(c[0]->GetString(keys::kKeyboardInputProfileId), kMacProfileId);
                         EXPECT_EQ(c[1]->GetString(keys::kKeyboardInputProfileId), "work-id");
                     }},
        MultipleCase{"DifferentProfilesSetToAuto",
                     [] {
                         return TwoCorran([](ServerContact& c, int i) {
                             c.SetString(keys::kKeyboardInputProfileId, i == 0 ? kMacProfileId : "work-id");
                         });
                     },
                     [](const ServerSettingsFields&) {}, [](ServerSettingsFields& f) { f.inputProfile.current = 1; },
                     [](const ServerContacts& c) {
                         // Index 1 was "Auto", whose empty id is a real choice: it replaces both
                         // differing profiles, unlike the blank entry in the previous case.
                         EXPECT_EQ(c[0]->GetString(keys::kKeyboardInputProfileId), "");
                         EXPECT_EQ(c[1]->GetString(keys::kKeyboardInputProfileId), "");
                     }},
        MultipleCase{"SharedProfileShownThenAnotherChosen",
                     [] {
                         return TwoCorran([](ServerContact& c, int) { c.SetString(keys::kKeyboardInputProfileId, "work-id"); });
                     },
                     [](const ServerSettingsFields& f) {
                         // CurrentValue returns null for a separator or an index out of range, so
                         // this guards the dereference on the next line.
                         ASSERT_NE(f.inputProfile.CurrentValue(), nullptr);
                         EXPECT_EQ(*f.inputProfile.CurrentValue(), std::optional<std::string>("work-id"));
                         // Since both computers share a profile there is no blank entry, and
                         // "Auto" is first. That is why index 2 in the edit step means Windows
                         // here.
                         EXPECT_EQ(f.inputProfile.entries[0].text, "Auto");
                     },
                     [](ServerSettingsFields& f) { f.inputProfile.current = 2; },  // Auto, separator, Windows
                     [](const ServerContacts& c) {
                         EXPECT_EQ(c[1]->GetString(keys::kKeyboardInputProfileId), kWindowsProfileId);
                     }},
        MultipleCase{"DeletedProfileShowsAutoAndIsCleared",
                     [] {
                         // No profile from BuiltInProfiles has this id, so it stands for one that
                         // was deleted while computers still referred to it.
                         return TwoCorran([](ServerContact& c, int) { c.SetString(keys::kKeyboardInputProfileId, "gone-id"); });
                     },
                     [](const ServerSettingsFields& f) { EXPECT_EQ(f.inputProfile.current, 0); },
                     [](ServerSettingsFields&) {},
                     [](const ServerContacts& c) {
                         // The stored id goes away without any edit. "Auto" is the current entry
                         // and has an id, so Save writes it, whereas a blank entry would have kept
                         // the old value.
                         EXPECT_EQ(c[0]->GetString(keys::kKeyboardInputProfileId), "");
                         EXPECT_EQ(c[1]->GetString(keys::kKeyboardInputProfileId), "");
                     }},
        MultipleCase{"PartialThemesCheckedWallpaper",
                     [] {
                         return TwoRdp([](ServerContact& c, int i) {
                             // The first computer gets 0x89 and the second 0x03. The only bit they
                             // share is 0x01; the others are set on one side only, which is what
                             // makes boxes partial.
                             c.SetInt(keys::kRdpPerformanceFlags, i == 0 ? 0x08 | 0x01 | 0x80 : 0x01 | 0x02);
                         });
                     },
                     [](const ServerSettingsFields& f) {
                         EXPECT_EQ(f.performance[0], CheckState::Partial);    // Themes
                         // Both computers have 0x01 set and the box is still unchecked, because
                         // this bit works in reverse: checking the box clears it.
                         EXPECT_EQ(f.performance[1], CheckState::Unchecked);  // Wallpaper
                         EXPECT_EQ(f.performance[2], CheckState::Partial);    // Windows Drag
                     },
                     [](ServerSettingsFields& f) {
                         f.performance[1] = CheckState::Checked;
                     },
                     [](const ServerContacts& c) {
                         // Checking Wallpaper clears 0x01 on both, so 0x89 becomes 0x88 and 0x03
                         // becomes 0x02. The partial boxes must leave their bits untouched, so the
                         // two values still differ afterwards.
                         EXPECT_EQ(c[0]->GetInt(keys::kRdpPerformanceFlags), 0x08 | 0x80);
                         EXPECT_EQ(c[1]->GetInt(keys::kRdpPerformanceFlags), 0x02);
                     }},
        MultipleCase{"AllDisplaysOnlyForRdp",
                     [] {
                         // The RDP computer keeps its initial start mode while the Corran one is
                         // set to full screen. They differ, so the radio group shows nothing
                         // checked.
                         ServerContacts c{Computer(kRdp, kDirect), Computer(kCorran, kCloud)};
                         c[1]->SetInt(keys::kServerStartInWindowType, start_window::kFullScreen);
                         return c;
                     },
                     [](const ServerSettingsFields& f) { EXPECT_FALSE(f.startIn.checked); },
                     [](ServerSettingsFields& f) { f.startIn.checked = start_window::kFullScreenAllDisplays; },
                     [](const ServerContacts& c) {
                         // One choice is stored in two ways: the RDP computer gets 2 for all
                         // displays, while the Corran computer ends up with 1, since that choice
                         // isn't meant for it.
                         EXPECT_EQ(c[0]->GetInt(keys::kServerStartInWindowType), 2);
                         EXPECT_EQ(c[1]->GetInt(keys::kServerStartInWindowType), 1);
                     }},
        MultipleCase{"RadioIdsWithoutAButton",
                     [] {
                         return TwoRdp([](ServerContact& c, int) {
                             // Both computers agree on these values, yet neither has a button in
                             // its group. The fields must look the same as for differing values.
                             c.SetInt(keys::kAudioPlaybackCode, audio_playback::kLocalCorran);
                             c.SetInt(keys::kColorDepthCode, 4);
                         });
                     },
                     [](const ServerSettingsFields& f) {
                         EXPECT_FALSE(f.rdpAudio.checked);
                         EXPECT_FALSE(f.colorQuality.checked);
                     },
                     [](ServerSettingsFields&) {},
                     [](const ServerContacts& c) {
                         for (const auto& computer : c) {
                             // With no button checked Save has nothing to write, so values the
                             // window can't show survive a visit to it.
                             EXPECT_EQ(computer->GetInt(keys::kAudioPlaybackCode), 3);
                             EXPECT_EQ(computer->GetInt(keys::kColorDepthCode), 4);
                         }
                     }}),
    [](const auto& info) { return std::string(info.param.label); });

// Both computers end up in full screen, but only the first one gets there by a change. Its saved
// monitor layouts must go, while those of the computer that already had this mode must stay.
TEST_F(ServerSettingsFormTest, ChangingStartInDeletesTheCorranLayoutsKeepingItLeavesThem) {
    auto changed = Computer(kCorran, kCloud);
    auto kept = Computer(kCorran, kCloud);
    kept->SetInt(keys::kServerStartInWindowType, start_window::kFullScreen);
    // Works on the fixture's preferences, which the form uses too, so layouts written here are the
    // ones a save can delete and the checks below can read back.
    MonitorConfigStore layouts(preferences, Logger::Instance()->GetComponent("prefs"));
    client::ConnectionMonitorConfigs some;
    // A single empty connection is enough to tell the outcomes apart: size 1 means the layouts are
    // still there, size 0 that they were deleted.
    some.add_connections();
    for (const auto& c : {changed, kept}) layouts.Save(c->GetUniqueId(), some);

    // Each computer is loaded and saved alone, so the form compares the chosen mode with that
    // computer's own stored one and no multiple-values state gets in the way.
    for (const auto& c : {changed, kept}) {
        ServerSettingsFields f = Load({c});
        f.startIn.checked = start_window::kFullScreen;
        form.Save(f);
    }
    EXPECT_EQ(changed->GetInt(keys::kServerStartInWindowType), start_window::kFullScreen);
    EXPECT_EQ(preferences.GetMonitorConfigs(changed->GetUniqueId()).connections_size(), 0);
    EXPECT_EQ(preferences.GetMonitorConfigs(kept->GetUniqueId()).connections_size(), 1);
}

// Host and port are what the record must hold after the save. For a rejected text these are the
// old values, together with one expected warning.
struct AddressCase {
    const char* label;
    std::string text;
    std::string host;
    int32_t port;
    int warnings;
};
void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.label; }

class ServerSettingsAddressTest : public ServerSettingsFormTest, public ::testing::WithParamInterface<AddressCase> {};

// Every case starts from the same stored address, so a rejected text shows up as "old.example"
// still being in place.
TEST_P(ServerSettingsAddressTest, StoresWhatTheTextNames) {
    // Has to exist before Save runs, because the warnings are counted from the entries it
    // collects.
    testing::InstanceCapture log;
    auto computer = Computer(kRdp, kDirect);
    computer->SetTcpHostName("old.example");
    computer->SetTcpPort(3389);
    ServerSettingsFields f = Load({computer});
    EXPECT_EQ(f.address.text, "old.example:3389");
    f.address.text = GetParam().text;
    form.Save(f);
    EXPECT_EQ(computer->GetTcpHostName(), GetParam().host);
    EXPECT_EQ(computer->GetTcpPort(), GetParam().port);
    int warnings = 0;
    // Each comparison adds 0 or 1. Filtering by component and level keeps entries from other
    // components out of the count.
    for (const auto& entry : log.entries()) warnings += entry.component == "ssw" && entry.level == LogLevel::Warn;
    EXPECT_EQ(warnings, GetParam().warnings);
}

// At 300 characters this is well above ordinary host names but within the 511 bytes that the
// parser accepts.
const std::string kLongHost(300, 'h');

// A text without brackets and with more than one ":" is taken whole as the host, so "fe80::1"
// yields no port. A port that is zero, empty or not numeric counts as not given, and the result is
// 3389 without a warning. An unclosed bracket, port 70000 (above 65535) or a host of 512 bytes
// (one over the limit) rejects the whole text, so host and port both stay as they were.
INSTANTIATE_TEST_SUITE_P(
    Texts, ServerSettingsAddressTest,
    ::testing::Values(AddressCase{"BracketsAndPort", "[fe80::1]:5900", "fe80::1", 5900, 0},
                      AddressCase{"BareIpv6", "fe80::1", "fe80::1", 3389, 0},
                      AddressCase{"PortZero", "10.0.0.5:0", "10.0.0.5", 3389, 0},
                      AddressCase{"EmptyPort", "10.0.0.5:", "10.0.0.5", 3389, 0},
                      AddressCase{"NoPort", "10.0.0.5", "10.0.0.5", 3389, 0},
                      AddressCase{"NotNumeric", "10.0.0.5:rdp", "10.0.0.5", 3389, 0},
                      AddressCase{"LongHost", kLongHost + ":3390", kLongHost, 3390, 0},
                      AddressCase{"NoClosingBracket", "[::1", "old.example", 3389, 1},
                      AddressCase{"PortTooLarge", "h:70000", "old.example", 3389, 1},
                      AddressCase{"HostTooLong", std::string(512, 'x'), "old.example", 3389, 1}),
    [](const auto& info) { return std::string(info.param.label); });

// Saves without any edit, so the address has to survive being formatted for the field and stored
// again. The shown text is 305 characters, 300 for the host and 5 for ":3389", and none may be cut
// off.
TEST_F(ServerSettingsFormTest, ALongHostIsShownWholeAndStoredUnchanged) {
    auto computer = Computer(kRdp, kDirect);
    computer->SetTcpHostName(kLongHost);
    computer->SetTcpPort(3389);
    ServerSettingsFields f = Load({computer});
    EXPECT_EQ(f.address.text, kLongHost + ":3389");
    form.Save(f);
    EXPECT_EQ(computer->GetTcpHostName(), kLongHost);
}

// FormatAddress is a free function, so this needs no fixture or contacts. Brackets depend only on
// the host having more than one ":", which is why "host:1" gets none, and they appear even when
// port 0 leaves the port out.
TEST(ServerAddressTest, FormatsLikeTheFieldShowsIt) {
    EXPECT_EQ(FormatAddress("fe80::1", 5900), "[fe80::1]:5900");
    EXPECT_EQ(FormatAddress("fe80::1", 0), "[fe80::1]");
    EXPECT_EQ(FormatAddress("host", 0), "host");
    EXPECT_EQ(FormatAddress("host:1", 0), "host:1");
}

}  // namespace
}  // namespace vopa
