/*
 * Turns two counts and a protocol code into a menu described as plain data, without touching a
 * widget. All, some or none of the selection being disconnected picks the opening entries; the
 * closing ones are common to the three.
 */
#include "ui/shell/computer_menu_plan.h"

#include <QCoreApplication>

#include "contacts/server_contact_codes.h"

namespace vopa {

ComputerMenuPlan PlanComputerMenu(size_t selected, size_t disconnected, int32_t protocol) {
    using Entry = ComputerMenuPlan::Entry;
    ComputerMenuPlan plan;
    // Tested first, so an empty selection (0 of 0) also lands here, with editing enabled.
    if (disconnected == selected) {
        plan.entries = {Entry::kConnect, Entry::kSeparator, Entry::kAskToShare, Entry::kSeparator, Entry::kEdit};
        plan.editEnabled = true;
    } else if (disconnected != 0) {
        plan.entries = {Entry::kConnect,   Entry::kDisconnect, Entry::kSeparator,
                        Entry::kAskToShare, Entry::kSeparator,  Entry::kEdit};
    } else {
        plan.entries = {Entry::kDisconnect, Entry::kSeparator, Entry::kEdit};
    }
    plan.entries.insert(plan.entries.end(),
                        {Entry::kDuplicate, Entry::kCreateShortcut, Entry::kSeparator, Entry::kDelete});
    plan.editText = QCoreApplication::translate("MainWindow", selected >= 2 ? "Edit Computers" : "Edit");
    // The entry can be listed yet disabled, as with three of three disconnected.
    plan.askToShareEnabled = selected == 1 && disconnected == 1 && protocol == protocol_type::kCorran;
    return plan;
}

}  // namespace vopa
