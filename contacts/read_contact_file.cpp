#include "contacts/read_contact_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "base/strings/parse_json.h"
#include "contacts/contact_keys.h"
#include "contacts/json_members.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "contacts/ssh_contact.h"
#include "contacts/tsg_contact.h"

namespace vopa {
namespace {

constexpr uint16_t kSshPort = 22;
constexpr uint16_t kGatewayPort = 443;

// The SSH-host and gateway kinds are base records of their own type whose
// code and port are set here.
template <typename Kind>
std::unique_ptr<SerializableContact> MakeBaseKind(int32_t typeCode, uint16_t port) {
    auto contact = std::make_unique<Kind>();
    contact->SetTypeCode(typeCode);
    contact->SetTcpPort(port);
    return contact;
}

std::unique_ptr<SerializableContact> MakeContactOfType(int32_t typeCode) {
    switch (typeCode) {
        case record_type::kComputer: return std::make_unique<ServerContact>();
        case record_type::kSshHost: return MakeBaseKind<SSHContact>(typeCode, kSshPort);
        case record_type::kGateway: return MakeBaseKind<TSGContact>(typeCode, kGatewayPort);
        default: return nullptr;
    }
}

// The text of a regular file that is small enough to be a computer file. A
// pipe or device could block or never end, so only regular files are read.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxContactFileBytes) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad() || text.size() > kMaxContactFileBytes) return std::nullopt;
    return text;
}

}  // namespace

std::unique_ptr<SerializableContact> CreateContactFromJson(const std::string& text, const UniqueIdTaken& taken) {
    std::optional<Json::Value> object = ParseJson(text);
    if (!object || !object->isObject()) return nullptr;
    const std::optional<int32_t> typeCode = TypeCodeMember(*object);
    if (!typeCode) return nullptr;
    std::unique_ptr<SerializableContact> contact = MakeContactOfType(*typeCode);
    if (!contact) return nullptr;
    if (taken) {
        const std::optional<std::string> id = StringMember(*object, contact_keys::kUniqueId);
        // Without the member the record keeps the fresh id it was made with.
        if (id && taken(*id)) object->removeMember(contact_keys::kUniqueId);
    }
    contact->LoadFromJson(*object);
    contact->UpgradeSettings();
    return contact;
}

std::shared_ptr<SerializableContact> ReadContactFile(const std::string& path, const UniqueIdTaken& taken) {
    const std::optional<std::string> text = ReadSmallFile(path);
    if (!text) return nullptr;
    return CreateContactFromJson(*text, taken);
}

}  // namespace vopa
