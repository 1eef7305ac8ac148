#pragma once

#include <memory>

#include "contacts/serializable_contact.h"

namespace vopa {

// A copy of `source` made through its file text, so it has the source's
// class, persisted values and unknown members, under a fresh UniqueId with
// the source's user name, domain and password stored under that id. It
// keeps the display name and has no file yet. None when the source's text
// makes no record (a record of no known kind).
std::shared_ptr<SerializableContact> DuplicateContact(const SerializableContact& source);

}  // namespace vopa
