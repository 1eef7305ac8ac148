#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "contacts/proto/input_profiles.pb.h"
#include "contacts/serializable_contact.h"

namespace vopa {

// The index of the first profile whose id equals `id` byte for byte; -1 if
// none does.
int FindProfileIndex(const client::InputProfiles& profiles, std::string_view id);

// The profile a session applies to `computer`: the stored profile its
// "KeyboardInputProfileId" names, else ("Auto") the built-in profile of the
// remote system, taken from `reportedOsType` (what the protocol client
// reports while connected) or else the record's "OSTypeCode"; macOS for 2,
// Windows for anything else. Null only when that built-in profile is missing.
const client::InputProfile* ChooseInputProfile(const client::InputProfiles& profiles,
                                               const SerializableContact& computer,
                                               std::optional<int32_t> reportedOsType);

}  // namespace vopa
