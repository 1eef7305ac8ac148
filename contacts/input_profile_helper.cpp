/*
 * Keeps the list of input profiles in memory and moves it to and from the preferences as one
 * length-delimited message. Start-up either accepts the saved blob or replaces it with the two
 * built-in profiles. The editing methods change memory alone, and Save has to follow for a change
 * to last. Load and Save replace the list, so pointers into it must not be kept across them.
 */
#include "contacts/input_profile_helper.h"

#include <string>
#include <string_view>
#include <utility>

#include "base/logging/log.h"
#include "base/streams/base64.h"
#include "base/streams/growable_memory_stream.h"
#include "base/streams/static_memory_stream.h"
#include "base/strings/uuid.h"
#include "contacts/delimited_message.h"
#include "contacts/input_profile_choice.h"
#include "contacts/input_profile_defaults.h"
#include "contacts/preference_keys.h"

namespace vopa {
namespace {

// Empty when the system cannot make a UUID.
std::string NewProfileId() {
    const Uuid uuid = Uuid::Generate();
    return uuid == Uuid::Nil() ? std::string() : UuidToString(uuid);
}

}  // namespace

InputProfileHelper& InputProfileHelper::Instance() {
    // Built on the first call, and bound to the shared preferences for the rest of the run.
    static InputProfileHelper helper(Preferences::Instance());
    return helper;
}

InputProfileHelper::InputProfileHelper(Preferences& preferences)
    : log_(Logger::Instance()->GetComponent("inputprofile_helper")), preferences_(preferences) {}

void InputProfileHelper::RunStartUpSequence() {
    // Validation runs only when a blob exists, so a first start does not log a parse error. A blob
    // that cannot be parsed is overwritten by the defaults.
    if (!HasSavedProfiles() || !ValidateSavedProfiles()) {
        profiles_.clear_profiles();
        WindowsProfileDefaults(*profiles_.add_profiles());
        MacProfileDefaults(*profiles_.add_profiles());
        Save();
    }
    Load();
}

bool InputProfileHelper::HasSavedProfiles() const {
    // The size in bytes, not a number of profiles.
    const std::size_t count = preferences_.GetInputProfilesBlob().size();
    VOPA_LOG_DEBUG(log_, "Input Profile is saved: {}", count);
    return count > 0;
}

bool InputProfileHelper::ValidateSavedProfiles() const {
    // Parsed into a throwaway message, so the check leaves the current profiles alone.
    client::InputProfiles scratch;
    const bool parsed = ReadSaved(scratch);
    VOPA_LOG_DEBUG(log_, "Input profile parse result: {}", parsed);
    if (!parsed) VOPA_LOG_ERROR(log_, "Could not parse Input Profiles from Preferences");
    return parsed;
}

bool InputProfileHelper::Load() {
    // Parsed aside, so a frame that does not parse leaves the profiles alone.
    client::InputProfiles stored;
    if (!ReadSaved(stored)) return false;
    profiles_ = std::move(stored);
    return true;
}

bool InputProfileHelper::ReadSaved(client::InputProfiles& into) const {
    // Kept in a named local because the stream is given a view of it.
    const std::string bytes = preferences_.GetInputProfilesBlob();
    StaticMemoryStream stream{std::string_view(bytes)};
    return ReadDelimitedMessage(log_, stream, into) == proto::FrameStatus::Parsed;
}

void InputProfileHelper::Save() {
    // No more than a blob can hold when it is read back.
    GrowableMemoryStream frame(kBase64DecodeLimit);
    const bool written = WriteDelimitedMessage(profiles_, frame);
    const std::string bytes(reinterpret_cast<const char*>(frame.Data()), frame.Available());
    if (!written) {
        VOPA_LOG_ERROR(log_, "Default input profile conversion status: {}, length: {}, string:{}", written,
                       bytes.size(), bytes);
        // Returning before SetBlob leaves the previously saved blob in place.
        return;
    }
    preferences_.SetBlob(preference_keys::kInputProfiles, bytes);
    // Reads the blob back, so memory matches what the next start will see.
    Load();
}

// The qualifier is needed: inside the class the plain name finds this member, which takes one
// argument.
int InputProfileHelper::FindProfileIndex(std::string_view id) const { return vopa::FindProfileIndex(profiles_, id); }

// The first id picks the defaults and the second the profile to reset. A profile named "Work"
// reset to the Windows defaults stays "Work" under its own id.
void InputProfileHelper::RestoreDefaults(std::string_view builtInId, std::string_view profileId) {
    if (!IsBuiltInProfileId(builtInId)) return;
    const int index = FindProfileIndex(profileId);
    if (index < 0) return;
    client::InputProfile& profile = *profiles_.mutable_profiles(index);
    // Name and id are copied out before Clear wipes them and the filler writes its own. Clear
    // itself is needed because the fillers append, and old conversions would otherwise remain
    // beside the new ones.
    std::string name = profile.name();
    std::string id = profile.id();
    profile.Clear();
    if (builtInId == kMacProfileId) {
        MacProfileDefaults(profile);
    } else {
        WindowsProfileDefaults(profile);
    }
    profile.set_name(std::move(name));
    profile.set_id(std::move(id));
}

client::InputProfile* InputProfileHelper::DuplicateProfile(std::string_view profileId) {
    const int index = FindProfileIndex(profileId);
    if (index < 0) return nullptr;
    // The new entry goes to the end, so the index found before still names the source.
    client::InputProfile* copy = profiles_.add_profiles();
    *copy = profiles_.profiles(index);
    copy->set_id(NewProfileId());
    copy->set_name(copy->name() + " Copy");
    return copy;
}

// Starts from the common defaults alone, with no key conversions. The list owns the returned
// profile.
client::InputProfile* InputProfileHelper::NewProfile() {
    client::InputProfile* profile = profiles_.add_profiles();
    SetCommonProfileDefaults(*profile);
    profile->set_id(NewProfileId());
    profile->set_name("New Profile");
    return profile;
}

}  // namespace vopa
