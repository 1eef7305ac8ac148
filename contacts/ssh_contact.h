#pragma once

#include "contacts/serializable_contact.h"

namespace vopa {

// An SSH host kept in a contact file: a base record of its own run-time
// type. Whoever makes one from a file sets its "TypeCode" (2) and port.
class SSHContact : public SerializableContact {
public:
    using SerializableContact::SerializableContact;
};

}  // namespace vopa
