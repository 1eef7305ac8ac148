/*
 * Checks the dialog that adds, duplicates, renames and deletes input profiles against the store
 * behind it. The fixture prepares a store in temporary folders with a third profile and counts its
 * ProfilesChanged signals; Open then shows the dialog, and helpers act on its table and buttons.
 * Each SequenceCase runs some actions, after which store and rows must hold the same ids in the
 * same order. Another test closes the dialog and decodes the saved preference to see what was
 * written.
 */
#include "ui/settings/edit_input_profile.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/streams/base64.h"
#include "contacts/input_profile_defaults.h"
#include "contacts/preference_keys.h"
#include "platform/testing/run_program.h"
#include "platform/testing/temp_config_folders.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

std::vector<std::string> StoreNames(const InputProfileHelper& store) {
    std::vector<std::string> names;
    for (const auto& profile : store.profiles().profiles()) names.push_back(profile.name());
    return names;
}

// The store over a temporary preferences hive, with a user profile "Home"
// after the two built-in ones.
class ProfileListTest : public ::testing::Test {
public:
    // Home gets a key conversion so that a duplicate has nested content to compare. The counter is
    // connected last, which keeps the set-up out of it.
    ProfileListTest() {
        store.RunStartUpSequence();
        client::InputProfile* home = store.NewProfile();
        home->set_name("Home");
        AddKeyConversion(*home->mutable_keyboard_mappings(), 2, 'h', 0x40, 'j');
        homeId = home->id();
        store.Save();
        store.ProfilesChanged.connect([this] { ++changes; });
    }

    // Must run before the helpers below, as table is null until then. It is not part of the
    // constructor, where ASSERT macros cannot be used.
    void Open() {
        dialog = std::make_unique<EditInputProfile>(Logger::Instance()->GetComponent("inputprofile"), store, nullptr);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        table = dialog->findChild<QTableWidget*>("ipProfileList");
        ASSERT_NE(table, nullptr);
    }
    QPushButton* Button(const char* name) { return dialog->findChild<QPushButton*>(name); }
    void Press(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to the
    // table.
    QPoint RowCentre(int row) { return table->visualItemRect(table->item(row, 0)).center(); }
    void Select(int row) { QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, RowCentre(row)); }
    // Opens the row's name by a double click and types over it.
    void Rename(int row, const QString& name) {
        // The view edits on a double click that follows a press on the same row.
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, RowCentre(row));
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, RowCentre(row));
        auto* editor = table->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << "no editor opened";
        editor->selectAll();
        // Typing an empty string sends no keys and would leave the selected old name in place, so
        // Delete removes it.
        if (name.isEmpty()) {
            QTest::keyClick(editor, Qt::Key_Delete);
        } else {
            QTest::keyClicks(editor, name);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        // The view takes the text and closes the editor on its next turn.
        const QPointer<QLineEdit> open(editor);
        // QPointer turns null when the editor is deleted, so this ends whether the view deletes
        // the editor or only hides it.
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return open.isNull() || !open->isVisible(); }));
    }
    std::vector<std::string> RowNames() const {
        std::vector<std::string> names;
        for (int row = 0; row < table->rowCount(); ++row) names.push_back(table->item(row, 0)->text().toStdString());
        return names;
    }
    std::string RowId(int row) const { return table->item(row, 0)->data(Qt::UserRole).toString().toStdString(); }
    int SelectedRow() const {
        const auto selected = table->selectedItems();
        return selected.isEmpty() ? -1 : selected.front()->row();
    }
    // The rows hold the store's ids in its order, under UserRole.
    void ExpectRowIdsFollowTheStore() const {
        ASSERT_EQ(table->rowCount(), store.profiles().profiles_size());
        for (int row = 0; row < table->rowCount(); ++row) EXPECT_EQ(RowId(row), store.profiles().profiles(row).id());
    }

    // Destroyed in reverse order: the dialog goes before the store it works on, and the folders go
    // last.
    platform::testing::TempConfigFolders folders;
    Preferences preferences;
    InputProfileHelper store{preferences};
    std::string homeId;
    int changes = 0;
    std::unique_ptr<EditInputProfile> dialog;
    QTableWidget* table = nullptr;
};

struct SequenceCase {
    const char* label;
    std::function<void(ProfileListTest&)> actions;
    std::vector<std::string> names;  // the store and the rows afterwards
    int changes;                     // ProfilesChanged emissions
    std::function<void(ProfileListTest&)> check;
    std::vector<std::string> rowNames = {};  // when the rows differ from the store
};
void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.label; }

// ProfileListTest already derives from Test and also serves the plain TEST_F cases, so only the
// parameter interface is added; TestWithParam would bring in Test a second time.
class ProfileListSequence : public ProfileListTest, public ::testing::WithParamInterface<SequenceCase> {};

// The common checks come before check, because some of those act on the dialog again.
TEST_P(ProfileListSequence, LeavesTheStoreAndTheRowsAlike) {
    Open();
    GetParam().actions(*this);
    EXPECT_EQ(StoreNames(store), GetParam().names);
    EXPECT_EQ(RowNames(), GetParam().rowNames.empty() ? GetParam().names : GetParam().rowNames);
    ExpectRowIdsFollowTheStore();
    EXPECT_EQ(changes, GetParam().changes);
    if (GetParam().check) GetParam().check(*this);
}

const std::vector<std::string> kOpened{"Windows", "macOS", "Home"};

INSTANTIATE_TEST_SUITE_P(
    Sequences, ProfileListSequence,
    ::testing::Values(
        SequenceCase{"OpensOnRowZeroWithDeleteOff", [](ProfileListTest&) {}, kOpened, 0,
                     [](ProfileListTest& t) {
                         // Row 0 is a built-in profile: it can be duplicated but not deleted.
                         EXPECT_EQ(t.SelectedRow(), 0);
                         EXPECT_FALSE(t.Button("ipRemove")->isEnabled());
                         EXPECT_TRUE(t.Button("ipDuplicate")->isEnabled());
                     }},
        SequenceCase{"UserProfileCanBeDeleted", [](ProfileListTest& t) { t.Select(2); }, kOpened, 0,
                     [](ProfileListTest& t) {
                         EXPECT_TRUE(t.Button("ipRemove")->isEnabled());
                         t.Select(1);
                         EXPECT_FALSE(t.Button("ipRemove")->isEnabled());
                     }},
        SequenceCase{"DeleteSelectsRowZero",
                     [](ProfileListTest& t) {
                         t.Select(2);
                         t.Press("ipRemove");
                     },
                     {"Windows", "macOS"}, 1,
                     [](ProfileListTest& t) {
                         EXPECT_EQ(t.SelectedRow(), 0);
                         EXPECT_FALSE(t.Button("ipRemove")->isEnabled());
                     }},
        SequenceCase{"AddTwice",
                     [](ProfileListTest& t) {
                         t.Press("ipAdd");
                         t.Press("ipAdd");
                     },
                     {"Windows", "macOS", "Home", "New Profile", "New Profile"}, 2,
                     [](ProfileListTest& t) {
                         // Equal names are allowed, so only the ids tell the two apart. Adding
                         // does not move the selection.
                         EXPECT_NE(t.RowId(3), t.RowId(4));
                         EXPECT_EQ(t.SelectedRow(), 0);
                     }},
        SequenceCase{"DuplicateHome",
                     [](ProfileListTest& t) {
                         t.Select(2);
                         t.Press("ipDuplicate");
                     },
                     {"Windows", "macOS", "Home", "Home Copy"}, 1,
                     [](ProfileListTest& t) {
                         // Putting Home's id and name back into a copy of the duplicate must give
                         // Home's exact bytes, which proves that nothing else differs.
                         client::InputProfile copy = t.store.profiles().profiles(3);
                         EXPECT_NE(copy.id(), t.homeId);
                         copy.set_id(t.homeId);
                         copy.set_name("Home");
                         EXPECT_EQ(copy.SerializeAsString(), t.store.profiles().profiles(2).SerializeAsString());
                         EXPECT_EQ(t.SelectedRow(), 2);
                     }},
        SequenceCase{"RenameBuiltIn", [](ProfileListTest& t) { t.Rename(1, "Mac keys"); },
                     {"Windows", "Mac keys", "Home"}, 1,
                     [](ProfileListTest& t) {
                         // A new name keeps the built-in id, and Delete stays off.
                         EXPECT_EQ(t.store.profiles().profiles(1).id(), kMacProfileId);
                         EXPECT_FALSE(t.Button("ipRemove")->isEnabled());
                     }},
        SequenceCase{"RenameToNothing", [](ProfileListTest& t) { t.Rename(2, ""); }, {"Windows", "macOS", ""}, 1,
                     [](ProfileListTest& t) { EXPECT_TRUE(t.store.profiles().profiles(2).has_name()); }},
        SequenceCase{"TextChangedWithoutADoubleClick",
                     [](ProfileListTest& t) { t.table->item(2, 0)->setText("Elsewhere"); }, kOpened, 0, {},
                     {"Windows", "macOS", "Elsewhere"}},
        SequenceCase{"OnlyTheDoubleClickedRowRenames",
                     [](ProfileListTest& t) {
                         // Row 2 is renamed first so that a double click has already happened; the
                         // later text change in row 0 must still stay out of the store, which
                         // leaves one signal.
                         t.Rename(2, "Office");
                         t.table->item(0, 0)->setText("Elsewhere");
                     },
                     {"Windows", "macOS", "Office"}, 1, {}, {"Elsewhere", "macOS", "Office"}},
        SequenceCase{"ClearedSelection",
                     [](ProfileListTest& t) {
                         // Clearing goes through the selection model, so no row is left for either
                         // button to act on.
                         t.Select(2);
                         t.table->selectionModel()->clearSelection();
                     },
                     kOpened, 0,
                     [](ProfileListTest& t) {
                         EXPECT_FALSE(t.Button("ipRemove")->isEnabled());
                         EXPECT_FALSE(t.Button("ipDuplicate")->isEnabled());
                     }}),
    [](const auto& info) { return std::string(info.param.label); });

// Home is duplicated, then deleted, then row 0 is renamed, leaving PC, macOS and Home Copy. The
// set-up had saved a different list, so an old preference cannot pass.
TEST_F(ProfileListTest, ClosingSavesTheListAsTheDialogLeftIt) {
    Open();
    Select(2);
    Press("ipDuplicate");
    Select(2);
    Press("ipRemove");
    Rename(0, "PC");
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());

    const std::string frame = Base64DecodeToString(preferences.GetString(preference_keys::kInputProfiles, ""));
    // The message follows its varint length.
    std::size_t start = 0;
    while (start < frame.size() && (static_cast<uint8_t>(frame[start]) & 0x80)) ++start;
    // The loop stops on the last length byte, the first without its high bit, and the increment
    // steps over it. A length of 300 is stored as AC 02: start stops at 1 and becomes 2, where the
    // message begins. The assertion also fails for an empty message.
    ASSERT_LT(++start, frame.size());
    // protoc decodes the bytes from the .proto file, so the check does not depend on the program's
    // own reading code.
    const auto decoded = platform::testing::RunProgram(
        {VOPA_PROTOC, "--decode=vopa.client.InputProfiles", std::string("-I") + VOPA_PROTO_ROOT,
         std::string(VOPA_PROTO_ROOT) + "/contacts/proto/input_profiles.proto"},
        frame.substr(start));
    ASSERT_TRUE(decoded && decoded->exitCode == 0) << "protoc failed";
    std::vector<std::string> names;
    std::istringstream lines(decoded->output);
    for (std::string line; std::getline(lines, line);) {
        // Two spaces of indent mark a field one level down, directly in a profile; deeper names
        // have more. The prefix is 8 characters long, so substr keeps the value with its quotes.
        if (line.rfind("  name: ", 0) == 0) names.push_back(line.substr(8));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"\"PC\"", "\"macOS\"", "\"Home Copy\""}));
}

// More than ten colours rule out an unpainted window.
TEST_F(ProfileListTest, ShowsTheRowsAndTheButtons) {
    Open();
    const QImage picture = dialog->grab().toImage();
    picture.save(QString::fromStdString(::testing::TempDir()) + "profile_list_dialog.png");
    EXPECT_GT(testing::DistinctColours(picture), 10);
    EXPECT_EQ(dialog->windowTitle(), "Add or Delete Profiles");
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
}

}  // namespace
}  // namespace vopa
