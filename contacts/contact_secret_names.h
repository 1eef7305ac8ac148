#pragma once

#include <string>
#include <string_view>

namespace vopa {

// The key of the current user's hive that holds the secret properties of the
// computer records (user name, password, domain).
inline constexpr char kContactSecretsKeyPath[] = "Software\\Vopa Desktop\\Client\\Secure";
// Where older releases kept them, directly under the hive; a value found
// there is moved to kContactSecretsKeyPath when its record is loaded.
inline constexpr char kLegacyContactSecretsKeyPath[] = "Vopa Desktop\\Client";

// "Vopa Desktop.<uniqueId>.<key>", the value name of one secret property of
// one record; empty for a record without a unique id, which stores no
// secrets.
std::string ContactSecretValueName(std::string_view uniqueId, std::string_view key);

}  // namespace vopa
