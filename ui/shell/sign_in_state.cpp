#include "ui/shell/sign_in_state.h"

namespace vopa::sign_in {

int StateOf(const SignedInAccounts& tokens, ConnectWrapperState wrapper) {
    if (tokens.CollectEmails().empty()) return kSignedOut;
    return wrapper == kConnectWrapperSignedOn ? kSignedIn : kSigningIn;
}

}  // namespace vopa::sign_in
