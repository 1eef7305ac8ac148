#pragma once

#include <string_view>

namespace vopa {

// Orders keys byte by byte after the C library's tolower, each byte taken
// as unsigned; a proper prefix sorts first. Keys that differ only in letter
// case are therefore equal. Transparent, so maps can be searched with any
// text without a copy.
struct CaseInsensitiveLess {
    using is_transparent = void;

    bool operator()(std::string_view left, std::string_view right) const;
};

}  // namespace vopa
