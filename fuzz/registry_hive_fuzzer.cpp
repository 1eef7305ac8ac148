// Registry hive files: any text either parses or is refused, and a parsed
// hive written out parses back to the same file text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "store/registry_hive.h"
#include "store/registry_hive_format.h"

using vopa::fuzz::Require;
using vopa::platform::ParseRegistryHive;
using vopa::platform::RegistryHive;
using vopa::platform::SerializeRegistryHive;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegistryHive hive;
    std::string error;
    if (!ParseRegistryHive(vopa::fuzz::AsText(data, size), &hive, &error)) {
        Require(!error.empty(), "a refused hive says why");
        return 0;
    }
    for (const auto& [folded, key] : hive.keys()) {
        Require(hive.HasKey(key.path), "every key is found by its path");
        for (const auto& [foldedName, named] : key.values) {
            Require(hive.FindValue(key.path, named.name) != nullptr, "every value is found by its name");
        }
    }
    const std::string written = SerializeRegistryHive(hive);
    RegistryHive again;
    Require(ParseRegistryHive(written, &again, &error), "a written hive parses");
    Require(SerializeRegistryHive(again) == written, "a written hive reads back the same");
    return 0;
}
