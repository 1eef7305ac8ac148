// The log anonymiser of support logs: the first line is the account name, the
// rest the log text: any name and any bytes of text, malformed UTF-8 among
// them, are handled.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/diagnostics/log_anonymizer.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [account, text] = vopa::fuzz::SplitFirstLine(vopa::fuzz::AsText(data, size));
    const vopa::LogAnonymizer anonymizer(account);
    anonymizer.Apply(std::string(text));
    return 0;
}
