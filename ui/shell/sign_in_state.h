#pragma once

#include "connect/wrapper/connect_wrapper.h"
#include "contacts/connect_tokens.h"

// The main window's sign-in state, derived afresh from the stored tokens
// and the Connect wrapper's state each time; never stored.
namespace vopa::sign_in {

inline constexpr int kSignedIn = 0;
inline constexpr int kSignedOut = 1;
inline constexpr int kSigningIn = 2;

// Signed out without an entry that has an e-mail; with one, signed in only
// while the wrapper is signed on.
int StateOf(const SignedInAccounts& tokens, ConnectWrapperState wrapper);

}  // namespace vopa::sign_in
