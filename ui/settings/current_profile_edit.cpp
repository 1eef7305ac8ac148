/*
 * Applies single edits to one profile of a shared store, found again by its id for each edit, so a
 * moved or deleted profile cannot be hit through an old index. The setters wrap their change in a
 * lambda and hand it to Change, which commits or drops the result as a whole. RestoreDefaults goes
 * round Change because the store does that rewrite itself. The static functions turn the window's
 * rows and box items into stored fields and back.
 */
#include "ui/settings/current_profile_edit.h"

namespace vopa {
namespace {

// Gives null for a row outside the table, such as -1 or 4. The mutable_ accessors create absent
// submessages, even mouse for a refused row, so call this on the working copy, which is dropped on
// refusal.
client::InputProfileMouseMapping* MutableMouseMapping(client::InputProfile& profile, int row) {
    client::InputProfileMouse& mouse = *profile.mutable_mouse();
    switch (row) {
        case CurrentProfileEdit::kRightClickRow: return mouse.mutable_right_click();
        case CurrentProfileEdit::kMiddleClickRow: return mouse.mutable_middle_click();
        case CurrentProfileEdit::kScrollRow: return mouse.mutable_scroll();
        case CurrentProfileEdit::kPinchRow: return mouse.mutable_pinch();
        default: return nullptr;
    }
}

// Guards the indexed protobuf accessors, which report no error for a bad row. With 3 mappings,
// rows 0 to 2 pass while 3 and Qt's "no row", -1, fail.
bool IsConversionRow(const client::InputProfile& profile, int row) {
    return row >= 0 && row < profile.keyboard_mappings().mappings_size();
}

}  // namespace

// Points into the store's own list, so fetch it again after profiles are added or removed.
const client::InputProfile* CurrentProfileEdit::profile() const {
    const int index = store_.FindProfileIndex(id_);
    return index < 0 ? nullptr : &store_.profiles().profiles(index);
}

bool CurrentProfileEdit::Change(const std::function<bool(client::InputProfile&)>& change) {
    const int index = store_.FindProfileIndex(id_);
    if (index < 0) return false;
    client::InputProfile copy = store_.profiles().profiles(index);
    // A callback may return false after touching the copy: the stored profile is still as it was
    // and no signal goes out.
    if (!change(copy)) return false;
    client::InputProfile& stored = *store_.profiles().mutable_profiles(index);
    // MergeFrom appends repeated fields, so without Clear, deleting one of 5 mappings would leave
    // 5 + 4 = 9.
    stored.Clear();
    stored.MergeFrom(copy);
    // Announced only after the write, so that listeners reading the store see the new profile.
    store_.ProfilesChanged();
    return true;
}

bool CurrentProfileEdit::SetConversionsEnabled(bool enabled) {
    return Change([&](client::InputProfile& copy) {
        copy.mutable_keyboard_mappings()->set_conversions_enabled(enabled);
        return true;
    });
}

bool CurrentProfileEdit::SetModifiersDeferred(bool deferred) {
    return Change([&](client::InputProfile& copy) {
        // The stored flag is the opposite of the argument: deferred true is written as
        // no_modifier_defer false.
        copy.mutable_keyboard_mappings()->set_no_modifier_defer(!deferred);
        return true;
    });
}

bool CurrentProfileEdit::SetConversionEnabled(int row, bool enabled) {
    return Change([&](client::InputProfile& copy) {
        if (!IsConversionRow(copy, row)) return false;
        copy.mutable_keyboard_mappings()->mutable_mappings(row)->set_enabled(enabled);
        return true;
    });
}

bool CurrentProfileEdit::ReplaceConversion(int row, const client::InputProfileKeyboardMapping& conversion) {
    return Change([&](client::InputProfile& copy) {
        if (!IsConversionRow(copy, row)) return false;
        *copy.mutable_keyboard_mappings()->mutable_mappings(row) = conversion;
        return true;
    });
}

bool CurrentProfileEdit::AddConversion(const client::InputProfileKeyboardMapping& conversion) {
    return Change([&](client::InputProfile& copy) {
        *copy.mutable_keyboard_mappings()->add_mappings() = conversion;
        return true;
    });
}

bool CurrentProfileEdit::DeleteConversion(int row) {
    return Change([&](client::InputProfile& copy) {
        if (!IsConversionRow(copy, row)) return false;
        // Later mappings move up by one: after deleting row 1 of 4, the old rows 2 and 3 are 1 and
        // 2, so row numbers held by a caller go stale.
        copy.mutable_keyboard_mappings()->mutable_mappings()->DeleteSubrange(row, 1);
        return true;
    });
}

bool CurrentProfileEdit::SetShortcutEnabled(int action, bool enabled) {
    return Change([&](client::InputProfile& copy) {
        // The loop runs on after a match, so duplicate entries of an action are all set. With no
        // match the edit is refused and not announced.
        bool found = false;
        for (client::InputProfileKeyShortcut& entry : *copy.mutable_key_shortcuts()->mutable_shortcuts()) {
            if (entry.action() != action) continue;
            entry.set_enabled(enabled);
            found = true;
        }
        return found;
    });
}

bool CurrentProfileEdit::SetSendSystemShortcutsIndex(int index) {
    // Any index but 1 and 2 is stored as "never", including -1 from a box with no selection.
    client::InputProfileSendShortcuts send = client::SEND_SHORTCUTS_NEVER;
    if (index == 1) send = client::SEND_SHORTCUTS_ON_CONNECT;
    if (index == 2) send = client::SEND_SHORTCUTS_IN_FULLSCREEN;
    return Change([&](client::InputProfile& copy) {
        copy.mutable_key_shortcuts()->set_send_system_shortcuts(send);
        return true;
    });
}

bool CurrentProfileEdit::SetMouseEnabled(int row, bool enabled) {
    return Change([&](client::InputProfile& copy) {
        client::InputProfileMouseMapping* mapping = MutableMouseMapping(copy, row);
        if (mapping == nullptr) return false;
        mapping->set_enabled(enabled);
        return true;
    });
}

bool CurrentProfileEdit::ReplaceMouseMapping(int row, const client::InputProfileMouseMapping& mapping) {
    return Change([&](client::InputProfile& copy) {
        client::InputProfileMouseMapping* stored = MutableMouseMapping(copy, row);
        if (stored == nullptr) return false;
        *stored = mapping;
        return true;
    });
}

bool CurrentProfileEdit::RestoreDefaults(std::string_view builtInId) {
    // Change is not used here, so both its missing-profile check and the check of the source id
    // have to be made before the store is touched.
    if (profile() == nullptr || !IsBuiltInProfileId(builtInId)) return false;
    store_.RestoreDefaults(builtInId, id_);
    // The store leaves announcing to its callers; sessions must drop the old
    // profile too.
    store_.ProfilesChanged();
    return true;
}

client::InputProfileKeyboardMapping CurrentProfileEdit::NewConversion() {
    client::InputProfileKeyboardMapping conversion;
    conversion.set_enabled(true);
    // Setting zero still marks the field as present, unlike the from and to keys, which stay
    // absent until chosen.
    conversion.set_from_modifiers(0);
    conversion.set_from_side_modifiers(0);
    conversion.set_from_scan_code(kNoScanCode);
    return conversion;
}

// Inverse of SetSendSystemShortcutsIndex; an unlisted value shows as item 0.
int CurrentProfileEdit::SendSystemShortcutsIndex(const client::InputProfile& profile) {
    switch (profile.key_shortcuts().send_system_shortcuts()) {
        case client::SEND_SHORTCUTS_ON_CONNECT: return 1;
        case client::SEND_SHORTCUTS_IN_FULLSCREEN: return 2;
        default: return 0;
    }
}

// Reads without creating anything, so a const profile will do. Rows outside the table read as
// pinch here, whereas MutableMouseMapping refuses them.
const client::InputProfileMouseMapping& CurrentProfileEdit::MouseMapping(const client::InputProfile& profile, int row) {
    const client::InputProfileMouse& mouse = profile.mouse();
    switch (row) {
        case kRightClickRow: return mouse.right_click();
        case kMiddleClickRow: return mouse.middle_click();
        case kScrollRow: return mouse.scroll();
        default: return mouse.pinch();
    }
}

}  // namespace vopa
