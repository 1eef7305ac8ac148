// Account tokens and the stored token list (signed-in accounts): any text as
// a token gives a payload and an id, any text as the stored list loads or is
// refused, and a loaded list written and loaded again keeps every byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "contacts/connect_tokens.h"
#include "contacts/signed_in_account.h"
#include "contacts/token_payload.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"

using vopa::ConnectTokens;
using vopa::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    const std::string_view text = vopa::fuzz::AsText(data, size);

    const Json::Value payload = vopa::DecodeTokenPayload(text);
    vopa::TokenClaim(payload, "sub");
    vopa::TokenClaim(payload, "exp");
    Require(!vopa::SignedInAccountId(text).empty(), "every token has an id");

    ConnectTokens tokens;
    if (!tokens.FromJson(text)) return 0;
    tokens.CollectEmails();
    tokens.GetSubjectClaim();
    ConnectTokens again;
    Require(again.FromJson(tokens.ToJson()), "a written list loads");
    Require(again == tokens, "a written list loads the same");
    return 0;
}
