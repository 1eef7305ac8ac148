#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contacts/proto/input_profiles.pb.h"

// What the mouse-mapping editor offers and writes for one mouse mapping.
namespace vopa::mouse_mapping_edit {

struct TriggerChoice {
    const char* text;
    const char* id;
};

// "Scroll" for a wheel mapping, else "Left Click" and "Right Click".
std::vector<TriggerChoice> TriggerChoices(const client::InputProfileMouseMapping& mapping);
// The choice shown at first: "Right Click" only for the right button.
int InitialTrigger(const client::InputProfileMouseMapping& mapping);
// Writes the modifiers (left bits of the side mask) and, unless the wheel
// triggers the mapping, the button of the chosen trigger.
void Apply(client::InputProfileMouseMapping& mapping, uint32_t leftModifiers, const std::string& triggerId);

}  // namespace vopa::mouse_mapping_edit
