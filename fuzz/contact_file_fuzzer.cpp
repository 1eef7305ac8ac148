// Computer files: any text gives a record or none; a file that names a known
// computer's UniqueId never keeps it, the record's file name stays one name
// in its folder, and a record written as a file reads back as the same file
// text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "contacts/contact_file_name.h"
#include "contacts/read_contact_file.h"
#include "contacts/serializable_contact.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "platform/testing/temp_config_folders.h"

using vopa::CreateContactFromJson;
using vopa::fuzz::Require;

namespace {

constexpr char kKnownId[] = "{6f1b2a3c-0d4e-4f50-8a6b-7c8d9e0f1a2b}";

bool Taken(const std::string& id) { return id == kKnownId; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    // Loading may move an old secret into secure storage: keep it away from
    // the real user's folders.
    static const vopa::platform::testing::TempConfigFolders folders;

    const auto contact = CreateContactFromJson(std::string(vopa::fuzz::AsText(data, size)), Taken);
    if (!contact) return 0;
    Require(contact->GetUniqueId() != kKnownId, "a file cannot take a known computer's id");
    // The name and id come from the file; the record's own file stays one
    // name inside the computer folder.
    const std::string fileName = contact->FileName();
    Require(fileName.size() <= vopa::kMaxContactFileNameBytes && fileName.ends_with(".vopa") &&
                fileName.find_first_of(std::string_view("/\0", 2)) == std::string::npos,
            "a record's file name is one short name");
    const std::string written = contact->ToJson();
    const auto again = CreateContactFromJson(written);
    Require(again != nullptr, "a written record reads back");
    Require(again->ToJson() == written, "a written record reads back the same");
    return 0;
}
