#include "contacts/case_insensitive_less.h"

#include <algorithm>
#include <cctype>

namespace vopa {

bool CaseInsensitiveLess::operator()(std::string_view left, std::string_view right) const {
    // Equal bytes fold alike, so tolower is only asked about the bytes that
    // differ: keys mostly share long prefixes or are the same.
    auto l = left.begin();
    auto r = right.begin();
    for (;;) {
        const std::size_t rest = std::min(left.end() - l, right.end() - r);
        const auto differ = std::mismatch(l, l + static_cast<std::ptrdiff_t>(rest), r);
        l = differ.first;
        r = differ.second;
        if (l == left.end() || r == right.end()) return l == left.end() && r != right.end();
        const int a = std::tolower(static_cast<unsigned char>(*l));
        const int b = std::tolower(static_cast<unsigned char>(*r));
        if (a != b) return a < b;
        ++l;
        ++r;
    }
}

}  // namespace vopa
