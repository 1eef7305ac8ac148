#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/session_failure_texts.h"

namespace vopa {

// Whether an ended session's failure is one a network blip causes: a TCP or
// tunnel error of that kind, or a Corran protocol error 2 outside both.
bool IsTransientFailure(const SessionFailure& failure);

// One silent reconnect per picture shown: a reconnect that fails again
// before a new picture arrives is told to the user, so that a computer that
// went away is not retried for ever.
class SilentReconnects {
public:
    void OnPictureShown() {
        pictureEverShown_ = true;
        allowed_ = true;
    }
    // True, once per picture, when `failure` is to be retried silently.
    bool TakeFor(const SessionFailure& failure);
    // Whether the session ever showed a picture; a wake from sleep
    // reconnects only such sessions.
    bool pictureEverShown() const { return pictureEverShown_; }

private:
    bool pictureEverShown_ = false;
    bool allowed_ = false;
};

struct DialogTexts {
    std::string windowTitle;
    std::string text;
    std::string informativeText;
};

// The credentials dialog's window title and prompt for a SessionFailureAction
// of 3, 4 or 5, naming the computer by its stored display name.
DialogTexts CredentialPromptTexts(int32_t action, const std::string& displayName);
// The ask-to-share button is offered for cloud computers whose host can ask its user.
bool OffersScreenShare(int32_t connectionTypeCode, bool hasProtocol, uint32_t capabilityBits);
// The offline notice; `accountIds` are the signed-in accounts' ids in order.
DialogTexts OfflineNotice(const std::string& displayName, const std::vector<std::string>& accountIds);
// The error dialog of a failure's title and message.
DialogTexts ErrorDialogTexts(const std::string& title, const std::string& message, const std::string& displayName);

}  // namespace vopa
