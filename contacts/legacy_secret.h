#pragma once

#include <span>
#include <string_view>

#include "store/secure_storage.h"

namespace vopa {

// Moves the secret value `name` from the legacy store to the current one:
// a value that can be read from `legacy` is written to `current` and, once
// that write succeeded, deleted from `legacy`. True when a value was
// written; a failed write leaves the legacy value for the next attempt.
bool MoveLegacySecret(SecureStorage& legacy, SecureStorage& current, std::string_view name);
// The same for each of `names` (none empty), all looked up in one read of
// `legacy`.
void MoveLegacySecrets(SecureStorage& legacy, SecureStorage& current, std::span<const std::string_view> names);

}  // namespace vopa
