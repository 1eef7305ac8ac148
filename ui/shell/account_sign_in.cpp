/*
 * Moves accounts between the stored tokens and the Connect client. Signing in and signing out both
 * take the entries with an e-mail out of a copy of the tokens, store the rest, tell the client,
 * and revoke last what was taken out.
 */
#include "ui/shell/account_sign_in.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "connect/connect_interface.h"
#include "contacts/contact_keys.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_list.h"
#include "ui/shell/sign_in_state.h"

namespace vopa {

AccountSignIn::AccountSignIn(Preferences& preferences, ConnectInterface& connect, ServerContactList& computers,
                             WrapperState wrapperState, Disconnect disconnect)
    : preferences_(preferences),
      connect_(connect),
      computers_(computers),
      wrapperState_(std::move(wrapperState)),
      disconnect_(std::move(disconnect)) {}

int AccountSignIn::State() const { return sign_in::StateOf(preferences_.GetAuthTokens(), wrapperState_()); }

std::string AccountSignIn::AccountEmail() const { return preferences_.GetAccountEmail(); }

void AccountSignIn::CompleteSignIn(const SignedInAccount& account) {
    SignedInAccounts tokens = preferences_.GetAuthTokens();
    // Also removes them from `tokens`: with a device entry and Alice stored and Bob signing in,
    // Alice ends up here and the device entry and Bob are stored.
    const SignedInAccounts previous = tokens.ExtractWithEmail();
    tokens.AddOrReplace(account);
    preferences_.SetAuthTokens(tokens);
    connect_.UpdateAuthTokens(preferences_.GetAuthTokens());

    // The same token signed in again is the new account's own.
    std::vector<SignedInAccount> replaced;
    // Compared by token, not by e-mail: when Alice signs in with a new token, her old one is still
    // revoked.
    std::copy_if(previous.entries().begin(), previous.entries().end(), std::back_inserter(replaced),
                 [&](const SignedInAccount& entry) { return entry.token != account.token; });
    RevokeUnlessEmpty(SignedInAccounts(std::move(replaced)));
}

void AccountSignIn::StoreNewTokens(const ConnectTokens& tokens) { preferences_.SetAuthTokens(tokens); }

void AccountSignIn::SignOut() {
    // A copy, so both loops go through the same computers even if a disconnect changes the list.
    const auto contacts = computers_.GetAllServerContacts();
    for (const auto& contact : contacts) disconnect_(contact);
    // Only a true bool changes, with its change notices; anything else stays.
    for (const auto& contact : contacts) contact->SetBool(contact_keys::kIsOnline, false);
    SignedInAccounts tokens = preferences_.GetAuthTokens();
    const SignedInAccounts removed = tokens.ExtractWithEmail();
    preferences_.SetAuthTokens(tokens);
    connect_.UpdateAuthTokens(tokens);
    RevokeUnlessEmpty(removed);
}

// A first sign-in or a sign-out without an account makes no revoke call at all.
void AccountSignIn::RevokeUnlessEmpty(const ConnectTokens& tokens) {
    if (!tokens.entries().empty()) connect_.RevokeAuthTokens(tokens);
}

}  // namespace vopa
