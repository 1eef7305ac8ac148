/*
 * Drives the key conversion dialog with simulated input and checks what it shows and what it
 * writes into its mapping. KeyMappingDialog opens a dialog on a caller's mapping and finds its
 * widgets by object name; the DialogCase table then runs through one test body that opens, drives
 * and checks. Test and dialog share the mapping while the dialog is open, so it can be read after
 * any step but must outlive the dialog. Separate tests cover the key lists, the side menu under
 * the real pointer, cancelling and the painted form.
 */
#include "ui/settings/edit_input_profile_key_mapping.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/logging/logger.h"
#include "contacts/input_profile_defaults.h"
#include "contacts/input_profile_helper.h"
#include "contacts/input_profile_texts.h"
#include "platform/testing/run_program.h"
#include "platform/testing/temp_config_folders.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

using client::InputProfileKeyboardMapping;

constexpr uint32_t kTab = 0x200ff09;

std::shared_ptr<LogComponent> Log() { return Logger::Instance()->GetComponent("inputprofile"); }

// Returns a copy, as the profile dies with this call. The cases rely on the order of the defaults:
// index 0 shows as "Control - Alt - Tab", index 13 is Left Control alone sent as Win.
InputProfileKeyboardMapping MacMapping(int index) {
    client::InputProfile mac;
    MacProfileDefaults(mac);
    return mac.keyboard_mappings().mappings(index);
}

InputProfileKeyboardMapping FromKey(uint32_t key) {
    InputProfileKeyboardMapping mapping;
    mapping.set_from_key(key);
    return mapping;
}

// Each modifier has a left bit and a right bit next to it: 0x01 and 0x02 for Shift, 0x04 and 0x08
// for Control, 0x10 and 0x20 for Alt, 0x40 and 0x80 for Win. The plain from_modifiers mask is
// numbered differently, with 2 for Control and 4 for Alt.
InputProfileKeyboardMapping SideMask(uint32_t side) {
    InputProfileKeyboardMapping mapping;
    mapping.set_from_side_modifiers(side);
    return mapping;
}

// The open dialog and its parts, by their object names.
class KeyMappingDialog {
public:
    // The window must be exposed before clicks are sent or global positions are asked for. EXPECT
    // is used because ASSERT macros cannot return from a constructor.
    explicit KeyMappingDialog(InputProfileKeyboardMapping& mapping)
        : dialog(Log(), &mapping, nullptr, "Change key mapping") {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    template <typename T>
    T* Find(const char* name) {
        T* child = dialog.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
    QComboBox* Box(const char* name) { return Find<QComboBox>(name); }
    QString Label(const char* name) { return Find<QLabel>(name)->text(); }
    QPushButton* Ok() { return Find<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok); }

    // Keeps the text already in the box and sends the keys one by one, so the dialog sees a change
    // after each character.
    void Type(const char* box, const QString& text) { QTest::keyClicks(Box(box)->lineEdit(), text); }
    void ClearAndType(const char* box, const QString& text) {
        Box(box)->lineEdit()->clear();
        Type(box, text);
    }
    void Choose(const char* box, const QString& entry) {
        QComboBox* combo = Box(box);
        // An unknown entry gives index -1, which clears the selection instead of failing here, so
        // a misspelt entry surfaces only in the checks.
        combo->setCurrentIndex(combo->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    void Click(const char* name) {
        QAbstractButton* button = Find<QAbstractButton>(name);
        // A check box takes clicks on its box and text only, at its left.
        const bool checkBox = qobject_cast<QCheckBox*>(button) != nullptr;
        QTest::mouseClick(button, Qt::LeftButton, {},
                          checkBox ? QPoint(8, button->height() / 2) : button->rect().center());
    }
    // Clicks a from button with individual modifiers shown; `inMenu` runs
    // once the side menu is open.
    void ClickIntoMenu(const char* name, std::function<void(QMenu*)> inMenu) {
        // Callers check the result right after this returns, so the click has to last until the
        // menu closes. What happens in the menu is therefore arranged first: a timer that ticks
        // inside the menu's event loop until the menu is visible.
        QMenu* menu = dialog.sideMenu();
        auto* poll = new QTimer(&dialog);
        QObject::connect(poll, &QTimer::timeout, poll, [menu, poll, inMenu] {
            if (!menu->isVisible()) return;
            // Stopped before inMenu runs, because inMenu may process events and another tick would
            // run it a second time.
            poll->deleteLater();
            poll->stop();
            inMenu(menu);
        });
        poll->start(10);
        Click(name);
    }
    static void ChooseInMenu(QMenu* menu, int index) {
        // Index 1 is the right side. Actions are not widgets, so the click goes to the menu at the
        // action's rectangle.
        QAction* action = menu->actions().at(index);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    EditInputProfileKeyMapping dialog;
};

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores. check also gets the dialog, since some cases drive it further between checks.
struct DialogCase {
    const char* label;
    InputProfileKeyboardMapping in;
    std::function<void(KeyMappingDialog&)> drive;
    std::function<void(KeyMappingDialog&, const InputProfileKeyboardMapping&)> check;
};
void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.label; }

class KeyMappingDialogTest : public ::testing::TestWithParam<DialogCase> {};

// The parameter is const and the dialog writes into its mapping, hence the copy, declared first so
// that it outlives the dialog.
TEST_P(KeyMappingDialogTest, EditsTheMappingInPlace) {
    InputProfileKeyboardMapping mapping = GetParam().in;
    KeyMappingDialog dialog(mapping);
    GetParam().drive(dialog);
    GetParam().check(dialog, mapping);
}

const auto kNothing = [](KeyMappingDialog&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyMappingDialogTest,
    ::testing::Values(
        DialogCase{"MacModifierOnly", MacMapping(13), kNothing,
                   [](KeyMappingDialog& d, const InputProfileKeyboardMapping&) {
                       // A side bit in the mapping opens the dialog with individual modifiers on.
                       // Unchecked buttons such as Shift then name their left side.
                       EXPECT_TRUE(d.Find<QCheckBox>("enableIndividualModifiers")->isChecked());
                       EXPECT_TRUE(d.Button("fromControlButton")->isChecked());
                       EXPECT_FALSE(d.Button("fromShiftButton")->isChecked());
                       EXPECT_EQ(d.Button("fromControlButton")->text(), "Left Control");
                       EXPECT_EQ(d.Button("fromShiftButton")->text(), QString::fromUtf8("Left \u21e7 Shift"));
                       EXPECT_EQ(d.Label("fromMapping"), "Left Control");
                       EXPECT_EQ(d.Label("toMapping"), QString::fromUtf8("\u229e Win"));
                       EXPECT_TRUE(d.Button("toWinButton")->isChecked());
                   }},
        DialogCase{"TypedKeyShownAndKept", FromKey(0x79), [](KeyMappingDialog& d) { QTest::mouseClick(d.Ok(), Qt::LeftButton); },
                   [](KeyMappingDialog& d, const InputProfileKeyboardMapping& m) {
                       EXPECT_EQ(d.Box("fromMapComboBox")->currentText(), "Y");
                       EXPECT_EQ(d.Label("fromMapping"), "Y");
                       EXPECT_EQ(m.from_key(), 0x79u);
                       EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
                   }},
        DialogCase{"TypedLetter", {}, [](KeyMappingDialog& d) { d.Type("fromMapComboBox", "q"); },
                   [](KeyMappingDialog& d, const InputProfileKeyboardMapping& m) {
                       EXPECT_EQ(m.from_key(), 0x71u);
                       EXPECT_EQ(d.Box("fromMapComboBox")->currentText(), "Q");
                   }},
        DialogCase{"TypedTwoLetters", {}, [](KeyMappingDialog& d) { d.Type("fromMapComboBox", "ab"); },
                   [](KeyMappingDialog& d, const InputProfileKeyboardMapping& m) {
                       // The second letter replaces the first: a gives 0x61, then b gives 0x62,
                       // and the box shows B, not AB.
                       EXPECT_EQ(m.from_key(), 0x62u);
                       EXPECT_EQ(d.Box("fromMapComboBox")->currentText(), "B");
                       EXPECT_EQ(d.Label("fromMapping"), "B");
                   }},
        DialogCase{"NamedKeyFromTheList", {}, [](KeyMappingDialog& d) { d.Choose("toMapComboBox", "Tab"); },
                   [](KeyMappingDialog& d, const InputProfileKeyboardMapping& m) {
                       EXPECT_EQ(m.to_key(), kTab);
                       EXPECT_EQ(d.Label("toMapping"), "Tab");
                   }},
        DialogCase{"EmptyEntry", MacMapping(0), [](KeyMappingDialog& d) { d.Choose("toMapComboBox", ""); },
                   [](KeyMappingDialog&, const InputProfileKeyboardMapping& m) {
                       // The empty entry stores a zero key instead of clearing the field.
                       EXPECT_EQ(m.to_key(), 0u);
                       EXPECT_TRUE(m.has_to_key());
                   }},
        DialogCase{"ReturnAddsTheTypedKeyOnTop",
                   {},
                   [](KeyMappingDialog& d) {
                       d.Type("toMapComboBox", "x");
                       QTest::keyClick(d.Box("toMapComboBox")->lineEdit(), Qt::Key_Return);
                   },
                   [](KeyMappingDialog& d, const InputProfileKeyboardMapping& m) {
                       // Return adds the typed key to the 37 entries, making 38. Going to End and
                       // back to X proves that the new entry carries its code and not only its
                       // text.
                       EXPECT_EQ(d.Box("toMapComboBox")->itemText(0), "X");
                       EXPECT_EQ(d.Box("toMapComboBox")->count(), 38);
                       EXPECT_EQ(m.to_key(), 0x78u);
                       d.Choose("toMapComboBox", "End");
                       EXPECT_EQ(m.to_key(), 0x200ff57u);
                       d.Choose("toMapComboBox", "X");
                       EXPECT_EQ(m.to_key(), 0x78u);
                   }},
        DialogCase{"RightShiftOverLeftThenAgain", SideMask(0x01),
                   [](KeyMappingDialog& d) {
                       d.ClickIntoMenu("fromShiftButton", [](QMenu* menu) { KeyMappingDialog::ChooseInMenu(menu, 1); });
                   },
                   [](KeyMappingDialog& d, const InputProfileKeyboardMapping& m) {
                       // Two sides of one modifier exclude each other, so right over left turns
                       // 0x01 into 0x02, not 0x03. Choosing the side already set removes it and
                       // leaves 0.
                       EXPECT_EQ(m.from_side_modifiers(), 0x02u);
                       EXPECT_TRUE(d.Button("fromShiftButton")->isChecked());
                       EXPECT_EQ(d.Button("fromShiftButton")->text(), QString::fromUtf8("Right \u21e7 Shift"));
                       EXPECT_EQ(d.Label("fromMapping"), QString::fromUtf8("Right \u21e7 Shift"));
                       d.ClickIntoMenu("fromShiftButton", [](QMenu* menu) { KeyMappingDialog::ChooseInMenu(menu, 1); });
                       EXPECT_EQ(m.from_side_modifiers(), 0u);
                       EXPECT_FALSE(d.Button("fromShiftButton")->isChecked());
                   }},
        DialogCase{"IndividualModifiersOnAndOff",
                   [] {
                       InputProfileKeyboardMapping m;
                       m.set_from_modifiers(6);
                       return m;
                   }(),
                   [](KeyMappingDialog& d) { d.Click("enableIndividualModifiers"); },
                   [](KeyMappingDialog& d, const InputProfileKeyboardMapping& m) {
                       // Switching on moves plain mask 6, Control 2 plus Alt 4, to the left sides
                       // 0x04 and 0x10, together 0x14, and empties the plain mask. Switching off
                       // does the reverse.
                       EXPECT_EQ(m.from_side_modifiers(), 0x14u);
                       EXPECT_EQ(m.from_modifiers(), 0u);
                       EXPECT_EQ(d.Button("fromAltButton")->text(), "Left Alt");
                       EXPECT_EQ(d.Label("fromMapping"), "Left Control - Left Alt");
                       d.Click("enableIndividualModifiers");
                       EXPECT_EQ(m.from_modifiers(), 6u);
                       EXPECT_EQ(m.from_side_modifiers(), 0u);
                       EXPECT_EQ(d.Button("fromAltButton")->text(), "Alt");
                       EXPECT_EQ(d.Label("fromMapping"), "Control - Alt");
                   }},
        DialogCase{"RightSidesOff", SideMask(0x28), [](KeyMappingDialog& d) { d.Click("enableIndividualModifiers"); },
                   [](KeyMappingDialog& d, const InputProfileKeyboardMapping& m) {
                       // The plain mask knows no sides: right Control 0x08 folds into 2 and right
                       // Alt 0x20 into 4, which makes 6.
                       EXPECT_EQ(m.from_modifiers(), 6u);
                       EXPECT_TRUE(d.Button("fromControlButton")->isChecked());
                       EXPECT_TRUE(d.Button("fromAltButton")->isChecked());
                   }},
        DialogCase{"OkNeedsAFromSide", {},
                   [](KeyMappingDialog& d) {
                       // An empty from side keeps Ok off; a modifier without a key is enough to
                       // turn it on.
                       EXPECT_FALSE(d.Ok()->isEnabled());
                       d.Click("fromControlButton");
                   },
                   [](KeyMappingDialog& d, const InputProfileKeyboardMapping& m) {
                       EXPECT_TRUE(d.Ok()->isEnabled());
                       EXPECT_EQ(m.from_modifiers(), 2u);
                       EXPECT_EQ(d.Label("fromMapping"), "Control");
                   }},
        DialogCase{"ToButtonsLeftBits", {},
                   [](KeyMappingDialog& d) {
                       d.Click("toWinButton");
                       d.Click("toShiftButton");
                   },
                   [](KeyMappingDialog& d, const InputProfileKeyboardMapping& m) {
                       // The send side holds left bits, 0x01 for Shift plus 0x40 for Win. The
                       // label puts Shift first although Win was clicked first, and Ok stays off
                       // because the from side is still empty.
                       EXPECT_EQ(m.to_modifiers(), 0x41u);
                       EXPECT_EQ(d.Label("toMapping"), QString::fromUtf8("\u21e7 Shift - \u229e Win"));
                       EXPECT_FALSE(d.Ok()->isEnabled());
                   }},
        DialogCase{"BothMasksShowNothingChecked",
                   [] {
                       InputProfileKeyboardMapping m;
                       m.set_from_modifiers(2);
                       m.set_from_side_modifiers(0x04);
                       return m;
                   }(),
                   kNothing,
                   [](KeyMappingDialog& d, const InputProfileKeyboardMapping& m) {
                       // With both masks filled no button is checked, though the check box is on.
                       // Clicking it off leaves a single mask for the buttons to follow. Both
                       // masks name Control, so 2 results whichever one is used.
                       for (const char* name : {"fromShiftButton", "fromControlButton", "fromAltButton", "fromWinButton"}) {
                           EXPECT_FALSE(d.Button(name)->isChecked()) << name;
                       }
                       EXPECT_TRUE(d.Find<QCheckBox>("enableIndividualModifiers")->isChecked());
                       d.Click("enableIndividualModifiers");
                       EXPECT_EQ(m.from_modifiers(), 2u);
                       EXPECT_EQ(m.from_side_modifiers(), 0u);
                       EXPECT_TRUE(d.Button("fromControlButton")->isChecked());
                   }},
        DialogCase{"SideMenuDismissed", SideMask(0x04),
                   [](KeyMappingDialog& d) {
                       d.ClickIntoMenu("fromAltButton", [](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
                   },
                   [](KeyMappingDialog& d, const InputProfileKeyboardMapping& m) {
                       // A click toggles a checkable button, so after a dismissed menu the dialog
                       // has to uncheck Alt again and leave the mask alone.
                       EXPECT_EQ(m.from_side_modifiers(), 0x04u);
                       EXPECT_FALSE(d.Button("fromAltButton")->isChecked());
                       EXPECT_TRUE(d.Button("fromControlButton")->isChecked());
                       EXPECT_EQ(d.Label("fromMapping"), "Left Control");
                   }}),
    [](const auto& info) { return std::string(info.param.label); });

// The count is asserted first because the loop indexes KeyChoiceCodes by row. Both boxes must
// follow its order, with the code as item data.
TEST(KeyMappingDialogListTest, BothListsHoldEachKeyOnceByItsName) {
    InputProfileKeyboardMapping mapping;
    KeyMappingDialog d(mapping);
    for (const char* name : {"fromMapComboBox", "toMapComboBox"}) {
        QComboBox* box = d.Box(name);
        ASSERT_EQ(box->count(), 37);
        for (int i = 0; i < box->count(); ++i) {
            const uint32_t code = box->itemData(i).toUInt();
            EXPECT_EQ(code, KeyChoiceCodes()[i]);
            EXPECT_EQ(box->itemText(i).toStdString(), KeyDisplayName(code));
        }
    }
}

// Needs an X display and xdotool. The other menu cases send the click straight to the menu widget,
// so they would pass even if the menu opened in the wrong place.
TEST(KeyMappingDialogMenuTest, TheSideMenuOpensAtTheButtonsCentreAndTakesARealClick) {
    InputProfileKeyboardMapping mapping = SideMask(0x01);
    KeyMappingDialog d(mapping);
    QPushButton* win = d.Button("fromWinButton");
    const QPoint centre = win->mapToGlobal(win->rect().center());
    QPoint opened;
    QString rightText;
    bool clicked = false;
    d.ClickIntoMenu("fromWinButton", [&](QMenu* menu) {
        opened = menu->pos();
        rightText = menu->actions().at(1)->text();
        const QPoint target = menu->mapToGlobal(menu->actionGeometry(menu->actions().at(1)).center());
        const auto moved = platform::testing::RunProgram(
            {"xdotool", "mousemove", std::to_string(target.x()), std::to_string(target.y()), "sleep", "0.1", "click", "1"});
        clicked = moved && moved->exitCode == 0;
    });
    ASSERT_TRUE(clicked) << "xdotool did not run";
    EXPECT_EQ(opened, centre);
    EXPECT_EQ(rightText, QString::fromUtf8("Right \u229e Win"));
    // Right Win 0x80 joins left Shift 0x01: a side replaces only the other side of its own
    // modifier.
    EXPECT_EQ(mapping.from_side_modifiers(), 0x81u);
}

// The edit reaches the working copy at once, even though the dialog is rejected later, while the
// store keeps its bytes. The folders come before Preferences so that they are set up first and
// removed last.
TEST(KeyMappingDialogCancelTest, CancelLeavesTheStoreAsItWas) {
    platform::testing::TempConfigFolders folders;
    Preferences preferences;
    InputProfileHelper store(preferences);
    store.RunStartUpSequence();
    const std::string before = store.profiles().SerializeAsString();

    // The caller edits a working copy and stores it only when accepted.
    client::InputProfile working = store.profiles().profiles(1);
    KeyMappingDialog d(*working.mutable_keyboard_mappings()->mutable_mappings(0));
    d.Click("toShiftButton");
    d.Type("fromMapComboBox", "k");
    EXPECT_EQ(working.keyboard_mappings().mappings(0).from_key(), 0x6bu);
    QTest::keyClick(&d.dialog, Qt::Key_Escape);
    EXPECT_EQ(d.dialog.result(), QDialog::Rejected);
    EXPECT_EQ(store.profiles().SerializeAsString(), before);
}

// More than ten colours in the form, and more than one in each label, rule out a blank picture.
// The PNG is for looking at; whether it was saved is not checked.
TEST(KeyMappingDialogPictureTest, ShowsTheFormWithBoldCombinations) {
    InputProfileKeyboardMapping mapping = MacMapping(0);
    KeyMappingDialog d(mapping);
    const QImage picture = d.dialog.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    picture.save(QString::fromStdString(::testing::TempDir()) + "key_mapping_dialog.png");
    EXPECT_GT(testing::DistinctColours(picture), 10);
    QLabel* from = d.Find<QLabel>("fromMapping");
    QLabel* to = d.Find<QLabel>("toMapping");
    EXPECT_TRUE(from->font().bold());
    EXPECT_TRUE(to->font().bold());
    EXPECT_GT(testing::DistinctColours(from->grab().toImage()), 1);
    EXPECT_GT(testing::DistinctColours(to->grab().toImage()), 1);
    EXPECT_EQ(d.Label("fromMapping"), "Control - Alt - Tab");
}

}  // namespace
}  // namespace vopa
