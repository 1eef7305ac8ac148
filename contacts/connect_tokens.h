#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "contacts/signed_in_account.h"

namespace vopa {

// The tokens this client holds, in order: the entries with a user account
// and those that carry only a token. Persisted as a JSON array.
class ConnectTokens {
public:
    ConnectTokens() = default;
    explicit ConnectTokens(std::vector<SignedInAccount> entries) : entries_(std::move(entries)) {}

    const std::vector<SignedInAccount>& entries() const { return entries_; }

    // The list as an indented JSON array, one object per entry with the
    // members "id", "email", "token", "firstname", "lastname", "avatarurl",
    // "lastconnect" (milliseconds since the epoch) and "teamname".
    std::string ToJson() const;
    // Replaces the list with the entries of a JSON array (non-objects are
    // skipped, ids are derived from the tokens again). False, with the list
    // unchanged, when the text is not a JSON array.
    bool FromJson(std::string_view text);

    // Removes the entries that have an e-mail and returns them, in order.
    ConnectTokens ExtractWithEmail();
    // Updates the first entry with the same token (its e-mail, when the new
    // one is set) or else the same e-mail ignoring case (its token);
    // appends the account when neither exists.
    void AddOrReplace(const SignedInAccount& account);
    // The non-empty e-mails, in order.
    std::vector<std::string> CollectEmails() const;
    // Replaces the list with one entry per non-empty token; an entry whose
    // "jti" matches an old entry's id keeps that entry's details.
    void ApplyTokens(const std::vector<std::string>& tokens);
    // The "sub" claim of the first entry without e-mail, or empty text.
    std::string GetSubjectClaim() const;

    friend bool operator==(const ConnectTokens&, const ConnectTokens&) = default;

private:
    std::vector<SignedInAccount> entries_;
};

// The name the preferences store uses for the same list.
using SignedInAccounts = ConnectTokens;

}  // namespace vopa
