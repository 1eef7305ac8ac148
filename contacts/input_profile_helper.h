#pragma once

#include <memory>

#include "base/logging/log_component.h"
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

    // Replaces the profiles with the stored ones. False, with the profiles
    // unchanged, when nothing is stored or the stored frame does not parse.
    bool Load();
    // Stores the profiles, then loads them back. Profiles too large to store
    // are logged and leave the stored value as it was.
    void Save();

private:
    const std::shared_ptr<LogComponent> log_;
    Preferences& preferences_;
    client::InputProfiles profiles_;
};

}  // namespace vopa
