// Data-protection blobs (stored secrets): a blob that was not made with the
// user's key never unprotects, and any bytes protected unprotect to
// themselves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "platform/testing/temp_config_folders.h"
#include "store/data_protection.h"

using vopa::fuzz::Require;
using vopa::platform::DataProtection;
using vopa::platform::DataProtectionResult;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    // The key lives in a file of a temporary folder, never in the desktop's keyring.
    static const vopa::platform::testing::TempConfigFolders folders;
    static const DataProtection protection(folders.root() / "data-protection.key");

    const std::string_view bytes = vopa::fuzz::AsText(data, size);
    std::string plain;
    Require(protection.Unprotect(bytes, &plain) != DataProtectionResult::Ok, "a foreign blob never unprotects");

    std::string blob;
    Require(protection.Protect(bytes, &blob) == DataProtectionResult::Ok, "protecting works");
    Require(protection.Unprotect(blob, &plain) == DataProtectionResult::Ok && plain == bytes,
            "a protected blob unprotects to its bytes");
    return 0;
}
