/*
 * Turns a mouse mapping into the editor's trigger entries and first selection, and writes the
 * edited modifiers and button back into it.
 */
#include "ui/settings/mouse_mapping_edit.h"

#include "contacts/input_profile_defaults.h"

namespace vopa::mouse_mapping_edit {

std::vector<TriggerChoice> TriggerChoices(const client::InputProfileMouseMapping& mapping) {
    if (mapping.wheel()) return {{"Scroll", kScrollTriggerId}};
    return {{"Left Click", kLeftClickTriggerId}, {"Right Click", kRightClickTriggerId}};
}

// The result is an index into the list from TriggerChoices, so both must keep the same order; a
// wheel mapping has a single entry, hence 0.
int InitialTrigger(const client::InputProfileMouseMapping& mapping) {
    return !mapping.wheel() && mapping.button() == kRightMouseButton ? 1 : 0;
}

void Apply(client::InputProfileMouseMapping& mapping, uint32_t leftModifiers, const std::string& triggerId) {
    mapping.set_modifiers(leftModifiers);
    if (mapping.wheel()) return;
    // An id that matches neither click leaves the stored button as it was.
    if (triggerId == kLeftClickTriggerId) {
        mapping.set_button(kLeftMouseButton);
    } else if (triggerId == kRightClickTriggerId) {
        mapping.set_button(kRightMouseButton);
    }
}

}  // namespace vopa::mouse_mapping_edit
