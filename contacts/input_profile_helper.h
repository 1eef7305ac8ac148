#pragma once

#include <memory>
#include <string_view>

#include "base/logging/log_component.h"
#include "base/signals/signal.h"
#include "contacts/preferences.h"
#include "contacts/proto/input_profiles.pb.h"

namespace vopa {

// The process's input profiles: one InputProfiles message in memory, kept in
// the preference "InputProfiles" as one length-delimited frame. Used on the
// GUI thread only.
class InputProfileHelper {
public:
    // The process's store over Preferences::Instance, made on first use.
    static InputProfileHelper& Instance();

    // Starts with no profiles; reads nothing until Load.
    explicit InputProfileHelper(Preferences& preferences);
    InputProfileHelper(const InputProfileHelper&) = delete;
    InputProfileHelper& operator=(const InputProfileHelper&) = delete;

    // Callers read and change the profiles in place, then Save.
    client::InputProfiles& profiles() { return profiles_; }
    const client::InputProfiles& profiles() const { return profiles_; }

    // Emitted by whoever changes a profile, never by the store itself;
    // sessions follow it to rebuild their key mappers.
    signals::signal<void()> ProfilesChanged;

    // Loads the stored profiles, or, when none are stored or they do not
    // parse, stores the two built-in ones ("Windows", then "macOS") first.
    // Run once at start-up, before any settings window exists.
    void RunStartUpSequence();

    // Whether the preference holds any bytes.
    bool HasSavedProfiles() const;
    // Whether the stored bytes parse; the profiles are not touched.
    bool ValidateSavedProfiles() const;
    // Replaces the profiles with the stored ones. False, with the profiles
    // unchanged, when nothing is stored or the stored frame does not parse.
    bool Load();
    // Stores the profiles, then loads them back. Profiles too large to store
    // are logged and leave the stored value as it was.
    void Save();

    // -1 when no profile has this id (compared byte for byte).
    int FindProfileIndex(std::string_view id) const;
    // Resets the profile `profileId` to the built-in profile `builtInId`,
    // keeping its id, name and place. Nothing happens for an id that is not
    // built in or a profile that is not stored.
    void RestoreDefaults(std::string_view builtInId, std::string_view profileId);
    // Appends a copy named "<name> Copy" with a new id; null, with nothing
    // appended, when no profile has `profileId`.
    client::InputProfile* DuplicateProfile(std::string_view profileId);
    // Appends "New Profile": the common defaults, a new id, no conversions.
    client::InputProfile* NewProfile();

private:
    // False when nothing is stored or the stored frame does not parse.
    bool ReadSaved(client::InputProfiles& into) const;

    const std::shared_ptr<LogComponent> log_;
    Preferences& preferences_;
    client::InputProfiles profiles_;
};

}  // namespace vopa
