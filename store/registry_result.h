#pragma once

namespace vopa::platform {

// Outcome of a registry store operation.
enum class RegistryResult {
    Ok,
    NotFound,         // no such key or value
    InvalidArgument,  // a malformed key path or value
    IoError,          // the hive file or its folder could not be read or written
    Corrupt,          // the hive file is damaged and could not be set aside
};

}  // namespace vopa::platform
