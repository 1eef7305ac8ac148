/*
 * Takes the extension's modifier out of the keys sent while typing, and presses or lifts it
 * remotely when the mouse buttons change. Process acts only while the modifier is held locally,
 * and edits the event's sendKeys in place.
 */
#include "session/keys/key_use_modified_key_ext.h"

#include "session/keys/modifier_tables.h"

namespace vopa {

void KeyUseModifiedKeyExt::Process(KeyMapper& mapper, KeyMapper::ExtEvent& event) {
    if ((mapper.LocalState().sideModifiers() & modifierMask_) != modifierMask_) return;
    if (event.kind == KeyMapper::ExtEventKind::KeyInput) {
        keys::RemoveKeys(event.sendKeys, keys::SideModifierRdks(modifierMask_));
    } else if (event.kind == KeyMapper::ExtEventKind::MouseButtonsChanged) {
        const uint32_t remote = mapper.RemoteState().sideModifiers();
        // Just this modifier's bit changes, so other modifiers held remotely cause no transitions:
        // remote 0x10 with mask 0x20 becomes 0x30 while a button is down, then 0x10 again.
        const uint32_t wanted = mapper.mouseButtons() != 0 ? remote | modifierMask_ : remote & ~modifierMask_;
        const auto transitions = keys::ModifierTransitions(remote, wanted);
        event.sendKeys.insert(event.sendKeys.end(), transitions.begin(), transitions.end());
    }
}

}  // namespace vopa
