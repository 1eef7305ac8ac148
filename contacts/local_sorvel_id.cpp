#include "contacts/local_sorvel_id.h"

#include "contacts/sorvel_id.h"

namespace vopa {

std::string LocalSorvelId() {
    static std::string id;
    if (id.empty()) id = ReadSorvelId();
    return id;
}

}  // namespace vopa
