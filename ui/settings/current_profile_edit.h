#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "contacts/input_profile_defaults.h"
#include "contacts/input_profile_helper.h"

namespace vopa {

// The settings window's edits of one stored input profile. Each edit copies
// the profile, changes the copy, puts it in the profile's place and announces
// it with the store's ProfilesChanged, so open sessions follow at once.
// Nothing is saved here. Every edit returns false, changing nothing, when the
// profile is no longer stored or the row is out of range.
class CurrentProfileEdit {
public:
    // The mouse table's rows, in the order of the profile's mouse mappings.
    enum MouseRow { kRightClickRow, kMiddleClickRow, kScrollRow, kPinchRow, kMouseRowCount };

    explicit CurrentProfileEdit(InputProfileHelper& store) : store_(store) {}

    void SetProfileId(std::string id) { id_ = std::move(id); }
    const std::string& profileId() const { return id_; }
    // Null when no stored profile has the id.
    const client::InputProfile* profile() const;

    bool SetConversionsEnabled(bool enabled);
    // Whether Alt and Win presses wait for the key that follows them.
    bool SetModifiersDeferred(bool deferred);
    bool SetConversionEnabled(int row, bool enabled);
    bool ReplaceConversion(int row, const client::InputProfileKeyboardMapping& conversion);
    bool AddConversion(const client::InputProfileKeyboardMapping& conversion);
    bool DeleteConversion(int row);
    // The entry of `action`, wherever it stands in the profile's list.
    bool SetShortcutEnabled(int action, bool enabled);
    // By the item of the send-OS-shortcuts box.
    bool SetSendSystemShortcutsIndex(int index);
    bool SetMouseEnabled(int row, bool enabled);
    bool ReplaceMouseMapping(int row, const client::InputProfileMouseMapping& mapping);
    // Resets the profile to a built-in one, keeping its id and name.
    bool RestoreDefaults(std::string_view builtInId);

    // A conversion to be filled in by the key editor: enabled, from no
    // modifiers and no scan code.
    static client::InputProfileKeyboardMapping NewConversion();
    // The send-OS-shortcuts box's item of a profile.
    static int SendSystemShortcutsIndex(const client::InputProfile& profile);
    // The mapping of a mouse row; an absent one reads as its defaults.
    static const client::InputProfileMouseMapping& MouseMapping(const client::InputProfile& profile, int row);

private:
    bool Change(const std::function<bool(client::InputProfile&)>& change);

    InputProfileHelper& store_;
    std::string id_;
};

}  // namespace vopa
