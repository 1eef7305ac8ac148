#pragma once

#include "contacts/serializable_contact.h"

namespace vopa {

// A remote-desktop gateway kept in a contact file: a base record of its own
// run-time type. Whoever makes one from a file sets its "TypeCode" (3) and port.
class TSGContact : public SerializableContact {
public:
    using SerializableContact::SerializableContact;
};

}  // namespace vopa
