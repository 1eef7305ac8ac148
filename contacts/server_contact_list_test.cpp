/*
 * Drives ServerContactList through its public calls: the tests build records, hand them to the
 * list, then change them or ask for a save, and look at the shown names, signals, log lines and
 * files that result. The fixture gives the list a temporary folder, fake preferences and a fixed
 * SorvelId for this machine, and reads the secrets back through a storage handle of its own. Once
 * a record is listed, the list follows it by itself, so many tests call only the record's setters
 * or SaveRequested. UniqueIds are generated, so expected values are mostly taken from the records
 * at run time.
 */
#include "contacts/server_contact_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/logging/log.h"
#include "base/testing/instance_capture.h"
#include "contacts/contact_keys.h"
#include "contacts/contact_secret_names.h"
#include "contacts/monitor_config_store.h"
#include "contacts/ssh_contact.h"
#include "contacts/testing/fake_preference_blobs.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/temp_config_folders.h"
#include "store/secure_storage.h"

namespace vopa {
namespace {

namespace keys = contact_keys;
using platform::testing::ReadWholeFile;

// Codes as stored under ProtocolTypeCode. The next value, 3, is what a bare ServerContact starts
// with: AddContact refuses such a record, while FindBySorvelId takes 3 to mean any protocol.
constexpr int kRdp = 0;
constexpr int kVnc = 1;
constexpr int kCorran = 2;
// The fixture's list is told that this is its own SorvelId, so a computer carrying it must be kept
// out.
constexpr char kThisMachine[] = "ffff0000-this-machine";

// The protocol must be 0, 1 or 2, as CreateServerContact gives null for others and the result is
// used unchecked. An empty SorvelId stands for a computer added by hand.
std::shared_ptr<ServerContact> Computer(const std::string& name, int protocol, const std::string& sorvelId = "") {
    std::shared_ptr<ServerContact> contact = CreateServerContact(protocol);
    contact->SetDisplayName(name);
    contact->SetString(keys::kSorvelId, sorvelId);
    return contact;
}

// A computer file's text: members after the type code.
std::string ComputerFile(const std::string& members) { return "{ \"TypeCode\" : 1, " + members + " }"; }

// The order of the members matters, as they are destroyed from last to first: the preferences must
// outlive the list that refers to them, and the configuration folders and the computer folder are
// set up before the list and outlast it.
class ServerContactListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list_.SetFolder(folder_.path());
        // Connected before a test adds anything, so addedIds_ holds the ids from the first
        // computer on, in the order of the signals.
        added_ = list_.ContactsAdded.connect([this](const std::vector<std::string>& ids) {
            for (const auto& id : ids) addedIds_.push_back(id);
        });
        removed_ = list_.ContactsRemoved.connect([this](const std::vector<ServerContactList::RemovedContact>& gone) {
            for (const auto& pair : gone) removedPairs_.push_back(pair);
        });
        // Opens the key path that contact secrets are kept under, so that tests can check the
        // stored values themselves and not just what a record answers.
        secrets_.Open(kContactSecretsKeyPath);
    }
    // The handlers append to vectors that are declared after the list and so die before it.
    // Disconnecting here keeps a late signal from reaching a destroyed vector.
    void TearDown() override {
        added_.disconnect();
        removed_.disconnect();
    }

    // Takes in levels above Error as well, so an empty result means that nothing at Error or worse
    // was captured.
    std::vector<std::string> Errors() const {
        std::vector<std::string> texts;
        for (const auto& entry : capture_.entries()) {
            if (entry.level >= LogLevel::Error) texts.push_back(entry.text);
        }
        return texts;
    }
    // Sorted because directory_iterator gives no fixed order. Subdirectories are listed too, not
    // just computer files.
    std::vector<std::string> FilesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Shown(const std::shared_ptr<SerializableContact>& contact) const {
        return list_.GetDisplayNameFor(contact);
    }

    platform::testing::TempConfigFolders configFolders_;
    platform::testing::ScopedTempDir folder_;
    vopa::testing::FakePreferenceBlobs preferences_;
    ServerContactList list_{preferences_, [] { return std::string(kThisMachine); }};
    SecureStorage secrets_;
    signals::connection added_;
    signals::connection removed_;
    std::vector<std::string> addedIds_;
    std::vector<ServerContactList::RemovedContact> removedPairs_;
    // Inside vopa the plain name testing finds vopa::testing, which is why GoogleTest's namespace
    // is written ::testing throughout.
    testing::InstanceCapture capture_;
};

// Computers added together, and the names the list shows for them.
struct ShownComputer {
    std::string name;
    int protocol;
    std::string sorvelId;
    std::string shown;
};
struct ShownCase {
    // Becomes part of the test's name, so it must be unique within the suite and made of letters
    // and digits.
    const char* label;
    std::vector<ShownComputer> computers;
};
// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages;
// without it the parameter would be shown as raw bytes.
void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.label; }

// WithParamInterface only adds the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the fixture's own.
class ServerContactListShownNameTest : public ServerContactListTest,
                                       public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ServerContactListShownNameTest, TellsComputersOfOneNameApart) {
    std::vector<std::shared_ptr<ServerContact>> contacts;
    for (const auto& computer : GetParam().computers) {
        contacts.push_back(Computer(computer.name, computer.protocol, computer.sorvelId));
        list_.AddContact(contacts.back());
    }
    // Names are checked only after all computers are in, since a later one changes the names of
    // those before it. With one machine over two protocols, the first computer is plain \"Office\"
    // until the second arrives and makes it \"Office (RDP)\".
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        EXPECT_EQ(Shown(contacts[i]), GetParam().computers[i].shown) << "computer " << i;
    }
    EXPECT_TRUE(Errors().empty());
}

// The letters are in lower case on purpose: shown names must turn them to upper case, and a lookup
// by the upper-case form must find nothing.
const std::string kMachineA = "9f3c0a61-d9cb-469f-a165-70867728950e";
const std::string kMachineB = "1234abcd-0000-4000-8000-000000000001";
const std::string kMachineC = "77770000-0000-4000-8000-000000000002";

// The suffix depends on who shares the exact name. Two machines over one protocol show their ids
// in upper-case groups of four, so 9f3c0a61-d9cb becomes 9F3C 0A61 D9CB, while a third machine
// alone on VNC stays plain. One machine over two protocols shows the protocol. Two computers
// without a SorvelId cannot be told apart by machine, so both fall back to the protocol and look
// alike. Names differing in case, \"Office\" and \"office\", do not count as shared.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerContactListShownNameTest,
    ::testing::Values(
        ShownCase{"OneComputer", {{"Office", kRdp, kMachineA, "Office"}}},
        ShownCase{"OneMachineOverTwoProtocols",
                  {{"Office", kRdp, kMachineA, "Office (RDP)"}, {"Office", kCorran, kMachineA, "Office (Corran)"}}},
        ShownCase{"TwoMachinesOverOneProtocol",
                  {{"Office", kRdp, kMachineA, "Office (9F3C 0A61 D9CB 469F A165 7086 7728 950E)"},
                   {"Office", kRdp, kMachineB, "Office (1234 ABCD 0000 4000 8000 0000 0000 0001)"},
                   {"Office", kVnc, kMachineC, "Office"}}},
        ShownCase{"TwoAddedByHand", {{"Office", kRdp, "", "Office (RDP)"}, {"Office", kRdp, "", "Office (RDP)"}}},
        ShownCase{"OtherNamesDoNotCount",
                  {{"Office", kRdp, kMachineA, "Office"}, {"Lab", kRdp, kMachineB, "Lab"},
                   {"office", kRdp, kMachineC, "office"}}},
        ShownCase{"OtherMachineOverOtherProtocol",
                  {{"Office", kCorran, kMachineA, "Office"}, {"Office", kRdp, "", "Office"}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ServerContactListTest, ARenameMovesTheComputerInTheIndex) {
    const auto first = Computer("Office", kRdp, kMachineA);
    const auto second = Computer("Office", kRdp, kMachineB);
    list_.AddContact(first);
    list_.AddContact(second);
    ASSERT_EQ(Shown(second), "Office (1234 ABCD 0000 4000 8000 0000 0000 0001)");

    // The setter is all the test calls; the list must notice the change and move the index entry.
    // The other computer is then alone under \"Office\" and loses its suffix.
    first->SetDisplayName("Home");
    EXPECT_EQ(Shown(first), "Home");
    EXPECT_EQ(Shown(second), "Office");
    EXPECT_EQ(list_.FindByDisplayName("Office"), std::vector<std::shared_ptr<ServerContact>>{second});
    EXPECT_EQ(list_.FindByDisplayName("Home"), std::vector<std::shared_ptr<ServerContact>>{first});

    // Renaming back must bring the suffix back, which shows that the first rename left no stale
    // count behind.
    first->SetDisplayName("Office");
    EXPECT_EQ(Shown(second), "Office (1234 ABCD 0000 4000 8000 0000 0000 0001)");
    EXPECT_EQ(list_.FindByDisplayName("Office").size(), 2u);
}

TEST_F(ServerContactListTest, AChangedMachineOrProtocolMovesTheComputerInTheIndex) {
    const auto first = Computer("Office", kRdp, kMachineA);
    const auto second = Computer("Office", kRdp, kMachineB);
    list_.AddContact(first);
    list_.AddContact(second);

    // Both computers now name machine A over RDP, so the machine id no longer tells them apart and
    // the protocol is shown instead.
    second->SetString(keys::kSorvelId, kMachineA);
    EXPECT_EQ(Shown(first), "Office (RDP)");
    // The same machine is now listed once over RDP and once over Corran, and the suffix follows
    // the new protocol.
    second->SetInt(keys::kProtocolTypeCode, kCorran);
    EXPECT_EQ(Shown(second), "Office (Corran)");

    // Leaving takes out exactly what the computer is indexed with now.
    list_.EraseContact(second->GetUniqueId());
    EXPECT_EQ(Shown(first), "Office");
    // If the list took the computer out with the values it was added with, RDP and machine B, the
    // Corran count would stay at 1 and the RDP count would fall to 0.
    EXPECT_EQ(list_.index().CountByNameAndProtocol("Office", kCorran), 0u);
    EXPECT_EQ(list_.index().CountByNameAndProtocol("Office", kRdp), 1u);
}

TEST_F(ServerContactListTest, RemovingOneComputerOfAMachineKeepsTheMachineCounted) {
    const auto a = Computer("Office", kRdp, kMachineA);
    const auto b = Computer("Office", kRdp, kMachineA);
    const auto c = Computer("Office", kRdp, kMachineB);
    for (const auto& contact : {a, b, c}) list_.AddContact(contact);

    // Machine A is listed twice, so removing one entry must lower its count and not drop the
    // machine. Of three computers two remain, on machines A and B, and both still need their
    // machine ids. Were A forgotten, only B would seem to hold the name.
    list_.RemoveContact(a->GetUniqueId());
    EXPECT_EQ(list_.index().CountByNameAndProtocol("Office", kRdp), 2u);
    EXPECT_EQ(Shown(b), "Office (9F3C 0A61 D9CB 469F A165 7086 7728 950E)");
    EXPECT_EQ(Shown(c), "Office (1234 ABCD 0000 4000 8000 0000 0000 0001)");
}

TEST_F(ServerContactListTest, LoadsOnlyTheComputerFilesOfTheFolder) {
    const std::string good = folder_.WriteFile(
        "Computer - Lab - 1.vopa",
        ComputerFile("\"UniqueId\" : \"u-good\", \"DisplayName\" : \"Lab\", \"ProtocolTypeCode\" : 0"));
    // The extension is matched by case, so this one is passed over without an error, as is the
    // text file.
    folder_.WriteFile("upper.VOPA", ComputerFile("\"UniqueId\" : \"u-upper\", \"ProtocolTypeCode\" : 0"));
    folder_.WriteFile("notes.txt", ComputerFile("\"UniqueId\" : \"u-text\", \"ProtocolTypeCode\" : 0"));
    // Without a ProtocolTypeCode the record keeps the default 3, an unknown protocol, and is not
    // added. This and the next two files can be read, so they leave no error line.
    folder_.WriteFile("noprotocol.vopa", ComputerFile("\"UniqueId\" : \"u-unknown\""));
    folder_.WriteFile("self.vopa", ComputerFile("\"UniqueId\" : \"u-self\", \"ProtocolTypeCode\" : 2, "
                                                "\"SorvelId\" : \"" + std::string(kThisMachine) + "\""));
    folder_.WriteFile("ssh.vopa", "{ \"TypeCode\" : 2, \"UniqueId\" : \"u-ssh\" }");
    const std::string broken = folder_.WriteFile("broken.vopa", "{ \"TypeCode\" : 1,");
    // A directory whose name fits the pattern: the loader tries it, cannot read it and must go on
    // with the rest.
    const std::string directory = folder_.Child("y.vopa");
    std::filesystem::create_directory(directory);

    EXPECT_TRUE(list_.LoadContacts());

    const auto all = list_.GetAllServerContacts();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->GetUniqueId(), "u-good");
    EXPECT_EQ(all[0]->GetFilePath(), good);
    EXPECT_EQ(addedIds_, std::vector<std::string>{"u-good"});
    auto errors = Errors();
    // Files are visited in no fixed order, so the lines are sorted; \"broken\" comes before \"y\"
    // under the same folder.
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{"Failed to read file: " + broken, "Failed to read file: " + directory}));
}

TEST_F(ServerContactListTest, NeitherAnUnknownProtocolNorThisMachineIsAdded) {
    // A record made without CreateServerContact still has protocol 3.
    list_.AddContact(std::make_shared<ServerContact>());
    list_.AddContact(Computer("Me", kCorran, kThisMachine));
    EXPECT_TRUE(list_.GetAllServerContacts().empty());
    EXPECT_TRUE(addedIds_.empty());

    // Records of other kinds are listed but are no computers.
    auto ssh = std::make_shared<SSHContact>();
    ssh->SetTypeCode(2);
    list_.AddContact(ssh);
    // ContactsAdded reports records of other kinds too, so a listener cannot take an id from it
    // and expect GetServerContact to find a computer.
    EXPECT_EQ(addedIds_, std::vector<std::string>{ssh->GetUniqueId()});
    EXPECT_EQ(list_.GetServerContact(ssh->GetUniqueId()), nullptr);
    EXPECT_TRUE(list_.GetAllServerContacts().empty());
}

TEST_F(ServerContactListTest, ARecordReplacedUnderItsIdLeavesTheIndex) {
    const auto first = Computer("Office", kRdp, kMachineA);
    const auto other = Computer("Office", kRdp, kMachineB);
    list_.AddContact(first);
    list_.AddContact(other);
    const auto replacement = Computer("Lab", kRdp, kMachineA);
    // Sharing the UniqueId is what makes the next AddContact a replacement. The name differs so
    // that an index entry left over from the old record would show.
    replacement->SetUniqueId(first->GetUniqueId());

    list_.AddContact(replacement);
    EXPECT_EQ(list_.GetServerContact(first->GetUniqueId()), replacement);
    EXPECT_EQ(Shown(other), "Office");
    EXPECT_EQ(list_.FindByDisplayName("Office"), std::vector<std::shared_ptr<ServerContact>>{other});

    // The replaced record no longer speaks for the list.
    first->SetDisplayName("Renamed");
    // The old record still lives in the test and can send signals. Acting on them would rename the
    // replacement or write its file, though nobody asked the new record to be saved.
    first->SaveRequested();
    EXPECT_EQ(Shown(replacement), "Lab");
    EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(ServerContactListTest, ASaveWritesTheDefaultFileOnceAndThenKeepsItsPath) {
    const auto contact = Computer("Lab PC", kRdp);
    list_.AddContact(contact);
    contact->SaveRequested();

    // Taken before the rename, so the later check compares the folder with the name used at the
    // first save.
    const std::string fileName = contact->FileName();
    const std::string path = folder_.Child(fileName);
    EXPECT_EQ(contact->GetFilePath(), path);
    EXPECT_EQ(ReadWholeFile(path), contact->ToJson());

    contact->SetDisplayName("Renamed");
    // A second save must overwrite the same file. Moving to a new default path would leave the old
    // file behind, and the computer would be loaded from both.
    contact->SaveRequested();
    EXPECT_EQ(contact->GetFilePath(), path);
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{fileName});
    EXPECT_EQ(ReadWholeFile(path), contact->ToJson());
    EXPECT_NE(ReadWholeFile(path).find("\"Renamed\""), std::string::npos);
}

TEST_F(ServerContactListTest, ASaveThatCannotWriteItsPathFallsBackToTheDefaultPath) {
    const auto contact = Computer("Lab", kRdp);
    const std::string blocked = folder_.Child("blocked.vopa");
    // A directory at the target path makes opening it for writing fail whatever rights the test
    // runs with.
    std::filesystem::create_directory(blocked);
    contact->SetFilePath(blocked);
    list_.AddContact(contact);

    list_.SaveContact(contact->GetUniqueId());
    EXPECT_EQ(contact->GetFilePath(), folder_.Child(contact->FileName()));
    EXPECT_EQ(ReadWholeFile(contact->GetFilePath()), contact->ToJson());
    // Exactly one error: the failed first attempt is logged and the write to the default path adds
    // none.
    EXPECT_EQ(Errors(), std::vector<std::string>{"Failed to open file: " + blocked});
}

// The path and text are traced only for a file that was written; a path
// that cannot be written gets the error line alone.
TEST_F(ServerContactListTest, WritingTracesThePathAndTextOnlyOnceTheFileIsOpen) {
    const auto contact = Computer("Lab", kRdp);
    ASSERT_TRUE(contact->SetPassword("pw-never-in-the-file"));
    const std::string blocked = folder_.Child("blocked.vopa");
    std::filesystem::create_directory(blocked);
    contact->SetFilePath(blocked);
    list_.AddContact(contact);

    Logger::Instance()->SetLevelRules({Logger::LevelRule("scl", "trace")});
    list_.SaveContact(contact->GetUniqueId());
    // The logger is shared by the process, so the trace rule is taken back here. No assertion
    // stands between setting and resetting it, so a failure cannot leave it on for later tests.
    Logger::Instance()->SetLevelRules({Logger::LevelRule("scl", "info")});
    Logger::Instance()->SetLevelRules({});

    const std::string written = folder_.Child(contact->FileName());
    std::vector<std::pair<int32_t, std::string>> logged;
    for (const auto& entry : capture_.entries()) {
        if (entry.component == "scl") logged.emplace_back(entry.level, entry.text);
    }
    // The blocked path gives its error first and no trace line; the two trace lines belong to the
    // fallback file. As the traced text equals the file, the password check below covers the log
    // as well.
    EXPECT_EQ(logged, (std::vector<std::pair<int32_t, std::string>>{
                          {LogLevel::Error, "Failed to open file: " + blocked},
                          {LogLevel::Trace, "File Path is " + written},
                          {LogLevel::Trace, "JSON is:\n" + ReadWholeFile(written)},
                      }));
    EXPECT_EQ(ReadWholeFile(written).find("pw-never-in-the-file"), std::string::npos);
}

TEST_F(ServerContactListTest, WithoutAFolderNothingIsWritten) {
    // This list never gets SetFolder, and the empty SorvelId means that no machine of its own is
    // known.
    ServerContactList list(preferences_, [] { return std::string(); });
    const auto contact = Computer("Lab", kRdp);
    list.AddContact(contact);
    contact->SaveRequested();
    EXPECT_EQ(contact->GetFilePath(), "");
    EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(ServerContactListTest, RemovalTakesTheFileSecretsAndLayoutsWithIt) {
    const auto contact = Computer("Lab", kRdp);
    const std::string id = contact->GetUniqueId();
    ASSERT_TRUE(contact->SetFullUsername("CORP\\bob"));
    ASSERT_TRUE(contact->SetPassword("pw"));
    // The layout text is not looked at here; what counts is that a value exists before the removal
    // and is gone after it.
    preferences_.SetText(MonitorConfigStore::ValueName(id), "BgoECgIiAA==");
    list_.AddContact(contact);
    list_.SaveContact(id);
    ASSERT_EQ(FilesInFolder().size(), 1u);

    list_.RemoveContact(id);
    EXPECT_TRUE(FilesInFolder().empty());
    // The default \"<absent>\" tells a deleted secret from one that is still stored as empty text.
    for (const char* key : {keys::kUsername, keys::kPassword, keys::kDomain}) {
        EXPECT_EQ(secrets_.GetString(ContactSecretValueName(id, key), "<absent>"), "<absent>") << key;
    }
    EXPECT_EQ(preferences_.Text(MonitorConfigStore::ValueName(id)), std::nullopt);
    EXPECT_EQ(list_.GetServerContact(id), nullptr);
    EXPECT_TRUE(list_.FindByDisplayName("Lab").empty());
    EXPECT_EQ(removedPairs_, (std::vector<ServerContactList::RemovedContact>{{id, "Lab"}}));
    EXPECT_TRUE(Errors().empty());

    // A removed record that asks to be saved is no longer written.
    contact->SaveRequested();
    EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(ServerContactListTest, AComputerWithoutAFileCanBeRemoved) {
    const auto neverSaved = Computer("New", kRdp);
    const auto fileGone = Computer("Gone", kVnc);
    // The path is set but no file was ever there, as if someone had deleted it. The aim of the
    // deletion is already met, so this must not count as a failure.
    fileGone->SetFilePath(folder_.Child("gone.vopa"));
    ASSERT_TRUE(neverSaved->SetPassword("pw"));
    list_.AddContact(neverSaved);
    list_.AddContact(fileGone);

    list_.RemoveContact(neverSaved->GetUniqueId());
    list_.RemoveContact(fileGone->GetUniqueId());
    EXPECT_TRUE(list_.GetAllServerContacts().empty());
    EXPECT_EQ(removedPairs_.size(), 2u);
    EXPECT_EQ(secrets_.GetString(neverSaved->SecureValueName(keys::kPassword), "<absent>"), "<absent>");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ServerContactListTest, AFileThatCannotBeDeletedKeepsTheComputer) {
    const auto contact = Computer("Lab", kRdp);
    const std::string id = contact->GetUniqueId();
    ASSERT_TRUE(contact->SetPassword("pw"));
    // The directory stands for a file that cannot be deleted. It is empty, so a call such as
    // std::filesystem::remove, which also takes empty directories, would succeed and break this
    // test.
    const std::string directory = folder_.Child("stuck.vopa");
    std::filesystem::create_directory(directory);
    contact->SetFilePath(directory);
    preferences_.SetText(MonitorConfigStore::ValueName(id), "BgoECgIiAA==");
    list_.AddContact(contact);

    list_.RemoveContact(id);
    EXPECT_EQ(list_.GetServerContact(id), contact);
    // The file is tried before anything else, so a failure leaves the password and the layouts
    // whole. In the other order the computer would stay listed but without its secrets.
    EXPECT_EQ(contact->GetPassword(), "pw");
    EXPECT_EQ(secrets_.GetString(contact->SecureValueName(keys::kPassword), ""), "pw");
    EXPECT_TRUE(preferences_.Text(MonitorConfigStore::ValueName(id)).has_value());
    EXPECT_TRUE(removedPairs_.empty());
    // On Linux 21 is EISDIR. The wording comes from the C library, so the test asks for it and
    // does not spell it out.
    EXPECT_EQ(Errors(), std::vector<std::string>{"Failed to remove file at: " + directory + " errorno 21: " +
                                                 std::generic_category().message(21)});
}

TEST_F(ServerContactListTest, LookupsFindComputersBySorvelIdAndProtocol) {
    const auto rdp = Computer("A", kRdp, kMachineA);
    const auto corran = Computer("B", kCorran, kMachineA);
    const auto other = Computer("C", kRdp, kMachineB);
    for (const auto& contact : {rdp, corran, other}) list_.AddContact(contact);
    using Found = std::vector<std::shared_ptr<ServerContact>>;
    // The list answers in UniqueId order and the ids differ from run to run, so the expected order
    // is worked out here.
    const auto inIdOrder = [](Found found) {
        std::sort(found.begin(), found.end(), [](const auto& l, const auto& r) {
            return l->GetUniqueId() < r->GetUniqueId();
        });
        return found;
    };

    EXPECT_EQ(list_.FindBySorvelId(kMachineA, 3), inIdOrder({rdp, corran}));
    EXPECT_EQ(list_.FindBySorvelId(kMachineA, kRdp), Found{rdp});
    EXPECT_EQ(list_.FindBySorvelId(kMachineA, kCorran), Found{corran});
    EXPECT_TRUE(list_.FindBySorvelId(kMachineA, kVnc).empty());
    EXPECT_TRUE(list_.FindBySorvelId(kMachineA, 4).empty());
    // SorvelIds are compared by exact case, unlike the UniqueIds in the test of foreign files
    // below.
    EXPECT_TRUE(list_.FindBySorvelId("9F3C0A61-D9CB-469F-A165-70867728950E", 3).empty());
    EXPECT_EQ(list_.GetAllServerContacts(), inIdOrder({rdp, corran, other}));
    EXPECT_EQ(list_.GetServerContact(corran->GetUniqueId()), corran);
    EXPECT_EQ(list_.GetServerContact("no such id"), nullptr);
}

TEST_F(ServerContactListTest, AForeignFileCannotTakeTheIdentityOfAKnownComputer) {
    const auto listed = Computer("Lab", kRdp);
    ASSERT_TRUE(listed->SetPassword("listed secret"));
    list_.AddContact(listed);
    ServerContact unlisted;  // its file went, its secrets did not
    ASSERT_TRUE(unlisted.SetPassword("unlisted secret"));
    platform::testing::ScopedTempDir downloads;

    // The three known records cover the ways an id can be taken: listed with a secret, holding a
    // secret but not listed, and listed without a secret. Checking only the list or only the
    // storage would miss one of them.
    const auto listedWithoutSecrets = Computer("Lab 2", kRdp);
    list_.AddContact(listedWithoutSecrets);
    const auto upperCase = [](std::string text) {
        // std::toupper is undefined for negative values, hence the step through unsigned char.
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };

    // Secure storage names secrets case-folded, so an id in another case is the same id.
    for (const SerializableContact* known :
         std::vector<const SerializableContact*>{listed.get(), &unlisted, listedWithoutSecrets.get()}) {
        for (const std::string& id : {known->GetUniqueId(), upperCase(known->GetUniqueId())}) {
            const std::string path = downloads.WriteFile(
                "evil.vopa", ComputerFile("\"ProtocolTypeCode\" : 0, \"UniqueId\" : \"" + id + "\""));
            const auto opened = list_.OpenContactFile(path);
            ASSERT_NE(opened, nullptr);
            // Both sides are folded, as an id that differs only in case would still reach the
            // known computer's secrets and must not pass for a fresh one.
            EXPECT_NE(upperCase(opened->GetUniqueId()), upperCase(known->GetUniqueId())) << id;
            EXPECT_EQ(opened->GetPassword(), "") << id;
        }
    }
    const std::string fresh = "4b1c7a5e-0000-4000-8000-00000000beef";
    const auto opened = list_.OpenContactFile(
        downloads.WriteFile("fine.vopa", ComputerFile("\"ProtocolTypeCode\" : 0, \"UniqueId\" : \"" + fresh + "\"")));
    ASSERT_NE(opened, nullptr);
    // An id that nobody uses is kept; a fresh one is given only on a clash.
    EXPECT_EQ(opened->GetUniqueId(), fresh);
    // Just the two listed above: opening a file adds nothing to the list.
    EXPECT_EQ(list_.GetAllServerContacts().size(), 2u);
}

TEST_F(ServerContactListTest, RecordsOutliveTheListSafely) {
    const auto contact = Computer("Lab", kRdp);
    {
        ServerContactList list(preferences_, [] { return std::string(); });
        list.SetFolder(folder_.path());
        list.AddContact(contact);
    }
    // The list is gone but the record lives on. Its signals must no longer lead into the destroyed
    // list, and no file may appear in the folder.
    contact->SetDisplayName("Renamed");
    contact->SaveRequested();
    EXPECT_TRUE(FilesInFolder().empty());
}

}  // namespace
}  // namespace vopa
