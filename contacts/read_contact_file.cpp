#include "contacts/read_contact_file.h"

#include <optional>
#include <string_view>

#include "base/strings/parse_json.h"
#include "contacts/contact_keys.h"
#include "contacts/json_members.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "contacts/ssh_contact.h"
#include "contacts/tsg_contact.h"
#include "platform/owner_only_file.h"

namespace vopa {
namespace {

constexpr uint16_t kSshPort = 22;
constexpr uint16_t kGatewayPort = 443;

// The SSH-host and gateway kinds are base records of their own type whose
// code and port are set here.
template <typename Kind>
std::unique_ptr<SerializableContact> MakeBaseKind(std::string_view uniqueId, int32_t typeCode, uint16_t port) {
    auto contact = std::make_unique<Kind>(uniqueId);
    contact->SetTypeCode(typeCode);
    contact->SetTcpPort(port);
    return contact;
}

std::unique_ptr<SerializableContact> MakeContactOfType(int32_t typeCode, std::string_view uniqueId) {
    switch (typeCode) {
        case record_type::kComputer: return std::make_unique<ServerContact>(uniqueId);
        case record_type::kSshHost: return MakeBaseKind<SSHContact>(uniqueId, typeCode, kSshPort);
        case record_type::kGateway: return MakeBaseKind<TSGContact>(uniqueId, typeCode, kGatewayPort);
        default: return nullptr;
    }
}

// The text of a regular file that is small enough to be a computer file. A
// pipe or device could block or never end, so only regular files are read.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::string text;
    if (platform::ReadRegularFile(path, kMaxContactFileBytes, &text) != 0) return std::nullopt;
    return text;
}

}  // namespace

std::unique_ptr<SerializableContact> CreateContactFromJson(const std::string& text, const UniqueIdTaken& taken) {
    std::optional<Json::Value> object = ParseJson(text);
    if (!object || !object->isObject()) return nullptr;
    const std::optional<int32_t> typeCode = TypeCodeMember(*object);
    if (!typeCode) return nullptr;
    // The record is made under the id it will load, or a fresh one.
    const std::optional<std::string> id = StringMember(*object, contact_keys::kUniqueId);
    std::unique_ptr<SerializableContact> contact =
        MakeContactOfType(*typeCode, id ? *id : SerializableContact::NewUniqueId());
    if (!contact) return nullptr;
    if (id && taken && taken(*id)) {
        object->removeMember(contact_keys::kUniqueId);
        contact->SetUniqueId(SerializableContact::NewUniqueId());
    }
    contact->LoadFromJson(std::move(*object));
    contact->UpgradeSettings();
    return contact;
}

std::shared_ptr<SerializableContact> ReadContactFile(const std::string& path, const UniqueIdTaken& taken) {
    const std::optional<std::string> text = ReadSmallFile(path);
    if (!text) return nullptr;
    return CreateContactFromJson(*text, taken);
}

}  // namespace vopa
