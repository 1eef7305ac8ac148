#include "contacts/parse_json.h"

#include <json/reader.h>

namespace vopa {

std::optional<Json::Value> ParseJson(std::string_view text) {
    Json::Value root;
    Json::Reader reader;
    try {
        if (!reader.parse(text.data(), text.data() + text.size(), root, /*collectComments=*/false)) {
            return std::nullopt;
        }
    } catch (const Json::Exception&) {
        // The reader throws when a value nests past its stack limit.
        return std::nullopt;
    }
    return root;
}

}  // namespace vopa
