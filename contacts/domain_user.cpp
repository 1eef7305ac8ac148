/*
 * Splits a typed login into user and domain, choosing a default domain when none is written.
 */
#include "contacts/domain_user.h"

#include <vector>

#include "base/strings/string_util.h"

namespace vopa {

DomainUser SplitDomainUser(std::string_view text) {
    // At most one split, so "A\B\C" gives "A" and "B\C".
    std::vector<std::string> parts = SplitString(text, "\\", 1);
    if (parts.size() == 2) return {.user = std::move(parts[1]), .domain = std::move(parts[0])};
    return {.user = std::string(text), .domain = text.find('@') != std::string_view::npos ? "" : "."};
}

}  // namespace vopa
