// Open links: any URL gives a record or none, never with stored secrets or
// a file of its own, and the record saves as a computer file that reads back;
// the link as logged shows neither its password nor its access code.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/strings/url.h"
#include "contacts/contact_from_url.h"
#include "contacts/masked_link.h"
#include "contacts/read_contact_file.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "platform/testing/temp_config_folders.h"

using vopa::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    static const vopa::platform::testing::TempConfigFolders folders;

    const std::string_view text = vopa::fuzz::AsText(data, size);
    if (text.find('\0') != std::string_view::npos) return 0;
    const vopa::Url url{std::string(text)};
    if (!url.scheme.empty()) {
        const vopa::Url logged(vopa::MaskedLink(std::string(text)));
        Require(logged.password.empty() || logged.password == "XXXX", "a logged link shows no password");
        for (const auto& [key, value] : logged.queryItems) {
            Require(key != "authcode" || value == "XXXX", "a logged link shows no access code");
        }
    }
    const auto contact = vopa::CreateContactFromUrl(url);
    if (!contact) return 0;
    Require(contact->GetPassword().empty(), "a link stores no password");
    Require(contact->GetFilePath().empty(), "a link names no file");
    Require(vopa::CreateContactFromJson(contact->ToJson()) != nullptr, "a record from a link saves as a file");
    return 0;
}
