/*
 * Checks whole menu plans, one per case, by flattening the entries into a line of text and
 * comparing that with the expected line. The two enabled flags and the edit text are compared
 * separately.
 */
#include "ui/shell/computer_menu_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "contacts/server_contact_codes.h"

namespace vopa {
namespace {

// Separators are written as "-", so one string comparison covers the entries, their order and the
// grouping. A new kind of entry needs a case here, or it would add only a comma.
std::string Entries(const ComputerMenuPlan& plan) {
    using Entry = ComputerMenuPlan::Entry;
    std::string text;
    for (Entry entry : plan.entries) {
        if (!text.empty()) text += ", ";
        switch (entry) {
            case Entry::kConnect: text += "Connect"; break;
            case Entry::kDisconnect: text += "Disconnect"; break;
            case Entry::kAskToShare: text += "Ask to Share"; break;
            case Entry::kEdit: text += "Edit"; break;
            case Entry::kDuplicate: text += "Duplicate"; break;
            case Entry::kCreateShortcut: text += "Shortcut"; break;
            case Entry::kDelete: text += "Delete"; break;
            case Entry::kSeparator: text += "-"; break;
        }
    }
    return text;
}

TEST(ComputerMenuPlanTest, TheSelectionDecidesEntriesStatesAndTheEditText) {
    struct Case {
        const char* name;
        size_t selected;
        size_t disconnected;
        int32_t protocol;
        std::string entries;
        bool editEnabled;
        bool askEnabled;
        QString editText;
    };
    const std::string tail = ", Duplicate, Shortcut, -, Delete";
    // The three openings each occur. The RDP case and the one with three disconnected list "Ask to
    // Share" but leave it disabled, the first for its protocol and the second for its count. "two
    // connected" and "one connected Corran" have equal entries and differ in the edit text.
    const Case cases[] = {
        {"one disconnected Corran", 1, 1, protocol_type::kCorran, "Connect, -, Ask to Share, -, Edit" + tail, true,
         true, "Edit"},
        {"one disconnected RDP", 1, 1, protocol_type::kRdp, "Connect, -, Ask to Share, -, Edit" + tail, true, false,
         "Edit"},
        {"two connected", 2, 0, protocol_type::kCorran, "Disconnect, -, Edit" + tail, false, false, "Edit Computers"},
        {"one connected, one not", 2, 1, protocol_type::kCorran,
         "Connect, Disconnect, -, Ask to Share, -, Edit" + tail, false, false, "Edit Computers"},
        {"one connected Corran", 1, 0, protocol_type::kCorran, "Disconnect, -, Edit" + tail, false, false, "Edit"},
        {"three disconnected", 3, 3, protocol_type::kCorran, "Connect, -, Ask to Share, -, Edit" + tail, true, false,
         "Edit Computers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComputerMenuPlan plan = PlanComputerMenu(c.selected, c.disconnected, c.protocol);
        EXPECT_EQ(Entries(plan), c.entries);
        EXPECT_EQ(plan.editEnabled, c.editEnabled);
        EXPECT_EQ(plan.askToShareEnabled, c.askEnabled);
        // The expected texts are the English source strings, which translate() returns as long as
        // no translator is installed.
        EXPECT_EQ(plan.editText, c.editText);
    }
}

}  // namespace
}  // namespace vopa
