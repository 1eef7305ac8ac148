/*
 * Checks that the mouse mapping dialog opens on the mapping it is given and writes it back only on
 * Ok. MouseMappingDialog shows the dialog and reads its widgets by object name; each MouseCase
 * gives the mapping, the expected opening state, the input to send and the mapping expected at the
 * end. One test body walks through these in that order and compares the serialised messages, so a
 * change in a field that should stay put is caught as well. A last test looks at the painted form.
 */
#include "ui/settings/edit_input_profile_mouse_mapping.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "contacts/input_profile_defaults.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

using client::InputProfileMouseMapping;

// Sets wheel and modifiers even at false and zero, since a message that tracks presence serialises
// a written zero too and the cases compare bytes.
InputProfileMouseMapping Mapping(std::optional<uint32_t> button, bool wheel = false, uint32_t modifiers = 0) {
    InputProfileMouseMapping mapping;
    mapping.set_enabled(true);
    mapping.set_wheel(wheel);
    mapping.set_modifiers(modifiers);
    if (button) mapping.set_button(*button);
    return mapping;
}

class MouseMappingDialog {
public:
    // box is looked up here because the cases use it directly. The mapping is edited through a
    // reference and must outlive this object.
    explicit MouseMappingDialog(InputProfileMouseMapping& mapping)
        : dialog(Logger::Instance()->GetComponent("inputprofile"), &mapping, nullptr, "Edit shortcut for right click",
                 "Send a right click when I press:") {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        box = dialog.findChild<QComboBox*>("mapComboBox");
    }
    QPushButton* Button(const char* name) { return dialog.findChild<QPushButton*>(name); }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    QPushButton* Standard(QDialogButtonBox::StandardButton which) {
        return dialog.findChild<QDialogButtonBox*>("buttonBox")->button(which);
    }
    // Names come in the fixed order Shift, Control, Alt, Win, which the expected lists have to
    // follow.
    std::vector<std::string> Checked() {
        std::vector<std::string> checked;
        for (const char* name : {"shiftButton", "controlButton", "altButton", "winButton"}) {
            if (Button(name)->isChecked()) checked.push_back(name);
        }
        return checked;
    }
    std::vector<std::string> Items() {
        std::vector<std::string> items;
        for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
        return items;
    }

    EditInputProfileMouseMapping dialog;
    QComboBox* box = nullptr;
};

struct MouseCase {
    const char* label;
    InputProfileMouseMapping in;
    std::vector<std::string> checked;  // at open
    std::vector<std::string> items;
    std::string selected;
    std::function<void(MouseMappingDialog&)> drive;
    InputProfileMouseMapping out;
};
void PrintTo(const MouseCase& c, std::ostream* out) { *out << c.label; }

class MouseMappingDialogTest : public ::testing::TestWithParam<MouseCase> {};

// The opening state is checked before drive, which may close the dialog. The mapping is a copy,
// declared first because the dialog keeps a reference to it.
TEST_P(MouseMappingDialogTest, OpensOnTheMappingAndWritesWhatOkTakes) {
    InputProfileMouseMapping mapping = GetParam().in;
    MouseMappingDialog d(mapping);
    EXPECT_EQ(d.dialog.windowTitle(), "Edit shortcut for right click");
    EXPECT_EQ(d.dialog.findChild<QLabel*>("label")->text(), "Send a right click when I press:");
    EXPECT_EQ(d.Checked(), GetParam().checked);
    EXPECT_EQ(d.Items(), GetParam().items);
    EXPECT_EQ(d.box->currentText().toStdString(), GetParam().selected);
    GetParam().drive(d);
    EXPECT_EQ(mapping.SerializeAsString(), GetParam().out.SerializeAsString()) << mapping.DebugString();
}

const std::vector<std::string> kClicks{"Left Click", "Right Click"};
const auto kOk = [](MouseMappingDialog& d) { QTest::mouseClick(d.Standard(QDialogButtonBox::Ok), Qt::LeftButton); };

// Two cases press Ok and nothing else: button 2 is not in the list, so the box opens on Left Click
// and Ok writes 4; and 0x0a has only right bits, so no button is checked and Ok writes 0.
INSTANTIATE_TEST_SUITE_P(
    Mappings, MouseMappingDialogTest,
    ::testing::Values(
        MouseCase{"ShiftControlLeftClick", Mapping(8, false, 0x40), {"winButton"}, kClicks, "Right Click",
                  [](MouseMappingDialog& d) {
                      // Win starts checked, so clicking it takes 0x40 out; Shift 0x01 and Control
                      // 0x04 make 0x05, and index 0 turns button 8 into 4.
                      d.Click("winButton");
                      d.Click("shiftButton");
                      d.Click("controlButton");
                      d.box->setCurrentIndex(0);
                      kOk(d);
                  },
                  Mapping(4, false, 0x05)},
        MouseCase{"NoModifier", Mapping(4, false, 0x04), {"controlButton"}, kClicks, "Left Click",
                  [](MouseMappingDialog& d) {
                      d.Click("controlButton");
                      kOk(d);
                  },
                  Mapping(4)},
        MouseCase{"WheelChangesOnlyModifiers",
                  [] {
                      // Built by hand because Mapping would set enabled. Neither enabled nor
                      // button is set here, and the byte comparison shows that Ok does not add
                      // them.
                      InputProfileMouseMapping m;
                      m.set_wheel(true);
                      m.set_modifiers(0x40);
                      return m;
                  }(),
                  {"winButton"}, {"Scroll"}, "Scroll",
                  [](MouseMappingDialog& d) {
                      d.Click("altButton");
                      kOk(d);
                  },
                  [] {
                      InputProfileMouseMapping m;
                      m.set_wheel(true);
                      // The Win bit 0x40 stays and Alt adds 0x10.
                      m.set_modifiers(0x50);
                      return m;
                  }()},
        MouseCase{"UnnamedButtonOpensOnLeftClick", Mapping(2, false, 0x11), {"shiftButton", "altButton"}, kClicks,
                  "Left Click", kOk, Mapping(4, false, 0x11)},
        MouseCase{"RightBitsAreNotShown", Mapping(4, false, 0x0a), {}, kClicks, "Left Click", kOk, Mapping(4)},
        MouseCase{"CancelAfterClicks", Mapping(8, false, 0x04), {"controlButton"}, kClicks, "Right Click",
                  [](MouseMappingDialog& d) {
                      // Both the modifiers and the trigger are changed, so that either one leaking
                      // into the mapping would show.
                      d.Click("shiftButton");
                      d.box->setCurrentIndex(0);
                      QTest::mouseClick(d.Standard(QDialogButtonBox::Cancel), Qt::LeftButton);
                  },
                  Mapping(8, false, 0x04)},
        MouseCase{"EscapeAfterClicks", Mapping(8, false, 0x04), {"controlButton"}, kClicks, "Right Click",
                  [](MouseMappingDialog& d) {
                      d.Click("altButton");
                      QTest::keyClick(&d.dialog, Qt::Key_Escape);
                  },
                  Mapping(8, false, 0x04)},
        MouseCase{"CloseAfterClicks", Mapping(4), {}, kClicks, "Left Click",
                  [](MouseMappingDialog& d) {
                      d.Click("winButton");
                      d.dialog.close();
                  },
                  Mapping(4)}),
    [](const auto& info) { return std::string(info.param.label); });

// More than ten colours show that the form was really painted. The picture is kept in the
// temporary folder.
TEST(MouseMappingDialogPictureTest, ShowsThePromptButtonsAndTrigger) {
    InputProfileMouseMapping mapping = Mapping(4, false, 0x04);
    MouseMappingDialog d(mapping);
    const QImage picture = d.dialog.grab().toImage();
    picture.save(QString::fromStdString(::testing::TempDir()) + "mouse_mapping_dialog.png");
    EXPECT_GT(testing::DistinctColours(picture), 10);
}

}  // namespace
}  // namespace vopa
