#include "contacts/case_insensitive_less.h"

#include <ctype.h>

#include <algorithm>

namespace vopa {

bool CaseInsensitiveLess::operator()(std::string_view left, std::string_view right) const {
    // Equal bytes fold alike, so only differing bytes are folded, through
    // the very table the C library's tolower reads for this thread's locale.
    const int32_t* const lower = *__ctype_tolower_loc();
    auto l = left.begin();
    auto r = right.begin();
    for (;;) {
        const std::size_t rest = std::min(left.end() - l, right.end() - r);
        const auto differ = std::mismatch(l, l + static_cast<std::ptrdiff_t>(rest), r);
        l = differ.first;
        r = differ.second;
        if (l == left.end() || r == right.end()) return l == left.end() && r != right.end();
        const int32_t a = lower[static_cast<unsigned char>(*l)];
        const int32_t b = lower[static_cast<unsigned char>(*r)];
        if (a != b) return a < b;
        ++l;
        ++r;
    }
}

}  // namespace vopa
