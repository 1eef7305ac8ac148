/*
 * Clones a contact by writing it to JSON and reading it back, then gives the clone its own
 * identity and secrets.
 */
#include "contacts/duplicate_contact.h"

#include "base/strings/uuid.h"
#include "contacts/contact_keys.h"
#include "contacts/read_contact_file.h"

namespace vopa {

std::shared_ptr<SerializableContact> DuplicateContact(const SerializableContact& source) {
    std::shared_ptr<SerializableContact> copy = CreateContactFromJson(source.ToJson());
    if (!copy) return nullptr;
    // Must precede the two credential setters, which store under the current id.
    copy->SetUniqueId(UuidToString(Uuid::Generate()));
    copy->SetFullUsername(source.GetFullUsername());
    copy->SetPassword(source.GetPassword());
    // Set by hand, so the state does not depend on the JSON text carrying it.
    copy->SetBool(contact_keys::kIsOnline, source.GetBool(contact_keys::kIsOnline));
    return copy;
}

}  // namespace vopa
