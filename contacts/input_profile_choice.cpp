/*
 * Resolves which input profile a session uses, by searching the given list without changing it. A
 * named profile is tried first and a built-in one second. The result points into that list, so it
 * is valid only while the list lives and keeps that entry.
 */
#include "contacts/input_profile_choice.h"

#include "contacts/contact_keys.h"
#include "contacts/input_profile_defaults.h"
#include "contacts/server_contact_codes.h"

namespace vopa {
namespace {

const client::InputProfile* FindProfile(const client::InputProfiles& profiles, std::string_view id) {
    const int index = FindProfileIndex(profiles, id);
    return index < 0 ? nullptr : &profiles.profiles(index);
}

}  // namespace

int FindProfileIndex(const client::InputProfiles& profiles, std::string_view id) {
    for (int i = 0; i < profiles.profiles_size(); ++i) {
        if (profiles.profiles(i).id() == id) return i;
    }
    return -1;
}

const client::InputProfile* ChooseInputProfile(const client::InputProfiles& profiles,
                                               const SerializableContact& computer,
                                               std::optional<int32_t> reportedOsType) {
    const std::string chosen = computer.GetString(contact_keys::kKeyboardInputProfileId);
    if (!chosen.empty()) {
        // An id that matches nothing, as after its profile was deleted, falls through to the
        // automatic choice.
        if (const auto* profile = FindProfile(profiles, chosen)) return profile;
    }
    // A reported system wins even when it disagrees: reported 1 with record 2 gives Windows.
    const int32_t os = reportedOsType ? *reportedOsType : computer.GetInt(contact_keys::kOSTypeCode);
    return FindProfile(profiles, os == os_type::kMac ? kMacProfileId : kWindowsProfileId);
}

}  // namespace vopa
