#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "contacts/input_profile_helper.h"

namespace vopa {

// The edits of the profile list editor on the store. Each one that changes
// the store announces it with the store's ProfilesChanged, so running
// sessions and the settings window's chooser follow at once; nothing is
// saved here.
class InputProfileListEdit {
public:
    explicit InputProfileListEdit(InputProfileHelper& store) : store_(store) {}

    const client::InputProfiles& profiles() const { return store_.profiles(); }

    // Appends "New Profile"; returns it.
    const client::InputProfile& Add();
    // Appends a copy of the profile; null when no profile has that id.
    const client::InputProfile* Duplicate(std::string_view id);
    // Removes the profile; false when no profile has that id.
    bool Delete(std::string_view id);
    // Gives the profile `name` (which may be empty) through a copy.
    bool Rename(std::string_view id, const std::string& name);

    // What the selection, by the selected profile's id or none, allows.
    static bool CanDuplicate(const std::optional<std::string>& selectedId) { return selectedId.has_value(); }
    static bool CanDelete(const std::optional<std::string>& selectedId);

private:
    InputProfileHelper& store_;
};

}  // namespace vopa
