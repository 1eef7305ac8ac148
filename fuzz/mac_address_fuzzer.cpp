// MAC addresses (wake-on-LAN settings): any text gives an address or none,
// and a parsed address formatted and parsed again is the same address.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/strings/mac_address.h"
#include "fuzz/fuzz_input.h"

using vopa::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<vopa::MacAddress> address = vopa::ParseMacAddress(vopa::fuzz::AsText(data, size));
    if (!address) return 0;
    const auto texts = vopa::FormatMacAddress({*address});
    Require(texts.size() == 1 && texts[0].size() == 17, "an address formats as six hex pairs");
    Require(vopa::ParseMacAddress(texts[0]) == address, "a formatted address parses back");
    return 0;
}
