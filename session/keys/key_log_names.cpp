/*
 * Builds the table of log names once, on the first call, and hands the same constant map to each
 * caller by reference.
 */
#include "session/keys/key_log_names.h"

#include "session/keys/remote_key_code.h"

namespace vopa::keys {

const std::map<int32_t, std::string>& KeyLogNames() {
    static const std::map<int32_t, std::string> names = [] {
        std::map<int32_t, std::string> map;
        // Relies on consecutive function key codes: n = 4 gives F5, and the table ends at F10.
        for (int32_t n = 0; n < 10; ++n) map[rdk::F1 + n] = "F" + std::to_string(n + 1);
        map[rdk::Left] = "LeftArrow";
        map[rdk::Right] = "RightArrow";
        map[rdk::Up] = "UpArrow";
        map[rdk::Down] = "DownArrow";
        map[rdk::Page_Up] = "PgUp";
        map[rdk::Page_Down] = "PgDown";
        return map;
    }();
    return names;
}

}  // namespace vopa::keys
