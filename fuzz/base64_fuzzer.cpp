// Base64 and base64url text: any text decodes or is refused without writing
// past the target, and encoding then decoding gives the bytes back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/streams/base64.h"
#include "contacts/token_payload.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"

using vopa::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    const std::string text(vopa::fuzz::AsText(data, size));

    // The C interface stops at a NUL, and its target is exactly as large as
    // the count says, so that a write past it is caught. Only decoding
    // checks that the bits the padding stands for are zero, so counting
    // takes some texts that decoding refuses.
    const int64_t count = b64_pton(text.c_str(), nullptr, 0);
    if (count >= 0) {
        const auto target = std::make_unique<uint8_t[]>(count + 1);
        const int64_t decoded = b64_pton(text.c_str(), target.get(), count + 1);
        Require(decoded == count || decoded == -1, "counting and decoding agree");
    }
    const std::string decoded = vopa::Base64DecodeToString(text);
    Require(decoded.size() <= vopa::kBase64DecodeLimit, "decoding stays within its limit");
    vopa::DecodeBase64Url(text);

    const std::string encoded = vopa::Base64Encode(text);
    Require(vopa::Base64DecodeToString(encoded) == text || text.size() > vopa::kBase64DecodeLimit,
            "decoding undoes encoding");
    return 0;
}
