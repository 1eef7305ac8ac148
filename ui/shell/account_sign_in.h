#pragma once

#include <functional>
#include <memory>
#include <string>

#include "connect/wrapper/connect_wrapper.h"
#include "contacts/connect_tokens.h"
#include "contacts/signed_in_account.h"

namespace vopa {

class ConnectInterface;
class Preferences;
class ServerContact;
class ServerContactList;

// The account side of signing in and out, without widgets: the stored
// tokens, what the Connect client is told, and the computers a sign-out
// ends. At most one account with an e-mail stays stored.
class AccountSignIn {
public:
    using WrapperState = std::function<ConnectWrapperState()>;
    using Disconnect = std::function<void(const std::shared_ptr<ServerContact>&)>;

    // `disconnect` ends one computer's session when the user signs out.
    AccountSignIn(Preferences& preferences, ConnectInterface& connect, ServerContactList& computers,
                  WrapperState wrapperState, Disconnect disconnect);

    // 0 signed in, 1 signed out, 2 signing in (sign_in::StateOf).
    int State() const;
    // The first stored e-mail; empty while none is stored.
    std::string AccountEmail() const;

    // Keeps the account a browser sign-in delivered in place of any earlier
    // one, whose tokens are revoked so that they do not stay valid unseen.
    void CompleteSignIn(const SignedInAccount& account);
    // Tokens the service sent, stored as they came.
    void StoreNewTokens(const ConnectTokens& tokens);
    // Ends every session, shows every computer offline, and removes and
    // revokes the accounts with an e-mail; entries without one stay.
    void SignOut();

private:
    void RevokeUnlessEmpty(const ConnectTokens& tokens);

    Preferences& preferences_;
    ConnectInterface& connect_;
    ServerContactList& computers_;
    const WrapperState wrapperState_;
    const Disconnect disconnect_;
};

}  // namespace vopa
