#pragma once

#include <string>

#include "store/registry_key.h"

namespace vopa {

inline constexpr char kSorvelIdKeyPath[] = "Software\\Vopa Desktop\\Connect\\Shared";
inline constexpr char kSorvelIdValueName[] = "SorvelId";

// This computer's Sorvel identifier from the machine-wide hive: the text of
// the REG_SZ value "SorvelId", up to a terminating zero if it has one. Empty
// when the value is missing or of another type; this program never writes it.
std::string ReadSorvelId(
    const platform::RegistryKey& machineRoot = platform::RegistryKey::Root(platform::RegistryRoot::LocalMachine));

}  // namespace vopa
