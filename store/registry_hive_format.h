#pragma once

#include <string>
#include <string_view>

#include "store/registry_hive.h"

// The text form of a hive file, one record a line, fields separated by tabs:
//   vopa-registry-hive  1
//   key    <path>
//   value  <name>  sz|expand_sz|dword|binary  <data>
//   end    <number of key and value lines>
// Values belong to the key line above them. Paths, names and texts have
// every byte below 0x20, 0x7F and "%" written as "%" and two hex digits;
// a DWORD is written in decimal, binary data in lower-case hex. The end
// line lets a cut-off file be told from a complete one.
namespace vopa::platform {

std::string SerializeRegistryHive(const RegistryHive& hive);

// False, with the first fault in `error`, when `text` is not a complete,
// well-formed hive file; `hive` is then left as it was.
bool ParseRegistryHive(std::string_view text, RegistryHive* hive, std::string* error);

}  // namespace vopa::platform
