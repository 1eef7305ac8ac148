#pragma once

#include <memory>
#include <string>

#include "base/signals/signal.h"

namespace vopa {

class Preferences;
class ServerContact;

// What the credentials dialog does, without its widgets: it shows a
// computer's user name and stored password, writes the user's answer into
// the record and tells, once per closing, whether the user cancelled.
class CredentialsPrompt {
public:
    struct Form {
        std::string login;  // domain\user, or the user alone
        std::string password;
        bool savePassword = false;
    };

    explicit CredentialsPrompt(Preferences& preferences) : preferences_(preferences) {}

    // The form for `record`, with "Save password" as the last prompt left it.
    Form Load(std::shared_ptr<ServerContact> record);
    // Every showing starts out cancelled, so that closing it any other way
    // than OK or screen sharing says so.
    void Shown() { cancelled_ = true; }
    // OK: the user name and password into the record, the password stored
    // or kept for this session only.
    void Accept(const Form& form);
    // Let in by the remote user instead; the record stays as it was.
    void RequestScreenShare();
    void OnClosed() { Closed(cancelled_); }

    bool cancelled() const { return cancelled_; }
    // Read and reset by the controller.
    bool screenShareRequested = false;
    signals::signal<void(bool cancelled)> Closed;

private:
    Preferences& preferences_;
    std::shared_ptr<ServerContact> record_;
    bool cancelled_ = true;
};

}  // namespace vopa
