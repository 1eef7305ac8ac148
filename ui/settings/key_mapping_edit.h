#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/logging/log_component.h"
#include "contacts/proto/input_profiles.pb.h"

namespace vopa {

// One modifier of the key-mapping editor: its group bit, its two side bits
// and its three names (to be translated in "EditInputProfileKeyMapping").
struct EditableModifier {
    uint32_t group;
    uint32_t left;
    uint32_t right;
    const char* plainName;
    const char* leftName;
    const char* rightName;
};
// Shift, Control, Alt, Win: the order of the editor's buttons.
const std::array<EditableModifier, 4>& EditableModifiers();

// The keys both key lists offer, each once, the empty entry (0) first.
const std::vector<uint32_t>& KeyChoiceCodes();

// The edits of one key conversion, written into the mapping at once. The
// from side holds either a group mask or, with individual modifiers, a side
// mask; the to side only ever gets left bits.
class KeyMappingEdit {
public:
    enum class FromState { NotSet, Group, LeftSide, RightSide };

    KeyMappingEdit(client::InputProfileKeyboardMapping& mapping, std::shared_ptr<LogComponent> log);

    const client::InputProfileKeyboardMapping& mapping() const { return mapping_; }
    // Whether the mapping opens with individual modifiers shown.
    bool OpensWithIndividualModifiers() const { return mapping_.from_side_modifiers() != 0; }

    // How the from side holds `group`; nothing, with an info line, when the
    // mapping holds both masks.
    FromState FromModifierState(uint32_t group) const;

    // The from group mask of the checked buttons.
    void SetFromGroupModifiers(uint32_t groupMask);
    // Switches one side of `modifier` on or off and clears its other side.
    void ChooseFromSide(const EditableModifier& modifier, bool right);
    // The left bits of the checked to buttons' group mask.
    void SetToModifiers(uint32_t groupMask);
    // Converts the from side between the group and the side form.
    void SetIndividualModifiers(bool individual);
    void SetFromKey(uint32_t key);
    void SetToKey(uint32_t key);

    std::string FromText(bool individual) const;
    std::string ToText() const;

private:
    client::InputProfileKeyboardMapping& mapping_;
    const std::shared_ptr<LogComponent> log_;
};

}  // namespace vopa
