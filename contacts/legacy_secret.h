#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/secure_storage.h"

namespace vopa {

// Moves the secret value `name` from the legacy store to the current one:
// a value that can be read from `legacy` is written to `current` and, once
// that write succeeded, deleted from `legacy`. True when a value was
// written; a failed write leaves the legacy value for the next attempt.
bool MoveLegacySecret(SecureStorage& legacy, SecureStorage& current, std::string_view name);
// The same for each of `names` whose legacy text is in `texts`, read from
// `legacy` already; a text that could not be written is reset.
void MoveLegacySecrets(SecureStorage& legacy, SecureStorage& current, std::span<const std::string_view> names,
                       std::vector<std::optional<std::string>>& texts);

}  // namespace vopa
