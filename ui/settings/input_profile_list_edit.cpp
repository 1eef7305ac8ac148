/*
 * Applies the profile list's edits directly to the shared store, finding profiles by id and
 * signalling after a successful change; an unknown id changes and signals nothing.
 */
#include "ui/settings/input_profile_list_edit.h"

#include "contacts/input_profile_defaults.h"

namespace vopa {

const client::InputProfile& InputProfileListEdit::Add() {
    const client::InputProfile* added = store_.NewProfile();
    store_.ProfilesChanged();
    return *added;
}

const client::InputProfile* InputProfileListEdit::Duplicate(std::string_view id) {
    const client::InputProfile* copy = store_.DuplicateProfile(id);
    if (copy != nullptr) store_.ProfilesChanged();
    return copy;
}

bool InputProfileListEdit::Delete(std::string_view id) {
    const int index = store_.FindProfileIndex(id);
    if (index < 0) return false;
    store_.profiles().mutable_profiles()->DeleteSubrange(index, 1);
    store_.ProfilesChanged();
    return true;
}

bool InputProfileListEdit::Rename(std::string_view id, const std::string& name) {
    const int index = store_.FindProfileIndex(id);
    if (index < 0) return false;
    // Works on a copy because Clear empties the stored message; MergeFrom then brings back the
    // other fields with the new name, at the same index.
    client::InputProfile renamed = store_.profiles().profiles(index);
    renamed.set_name(name);
    client::InputProfile& stored = *store_.profiles().mutable_profiles(index);
    stored.Clear();
    stored.MergeFrom(renamed);
    store_.ProfilesChanged();
    return true;
}

// Neither an empty selection nor a built-in profile can be deleted.
bool InputProfileListEdit::CanDelete(const std::optional<std::string>& selectedId) {
    return selectedId && !IsBuiltInProfileId(*selectedId);
}

}  // namespace vopa
