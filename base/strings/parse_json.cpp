/*
 * Parses JSON text with one of two JsonCpp readers and turns both kinds of failure, a false return
 * and an exception, into an empty optional with a message.
 */
#include "base/strings/parse_json.h"

#include <json/reader.h>

#include <memory>
#include <utility>

namespace vopa {
namespace {

// Takes the messages only on failure, as this reader keeps them inside itself.
bool ReadClassic(std::string_view text, Json::Value& root, std::string& errors) {
    Json::Reader reader;
    const bool parsed = reader.parse(text.data(), text.data() + text.size(), root, /*collectComments=*/false);
    if (!parsed) errors = reader.getFormattedErrorMessages();
    return parsed;
}

bool ReadRelaxed(std::string_view text, Json::Value& root, std::string& errors) {
    Json::CharReaderBuilder builder;
    // Set on top of the builder's defaults, which decide what else the reader accepts.
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
}

}  // namespace

std::optional<Json::Value> ParseJson(std::string_view text, JsonSyntax syntax, std::string* errors) {
    Json::Value root;
    std::string why;
    bool parsed = false;
    try {
        parsed = syntax == JsonSyntax::Classic ? ReadClassic(text, root, why) : ReadRelaxed(text, root, why);
    } catch (const Json::Exception& error) {
        // Both readers throw when a value nests past their stack limit.
        why = error.what();
    }
    if (parsed) return root;
    // Reached on failure only, so a successful parse leaves the caller's string untouched.
    if (errors) *errors = std::move(why);
    return std::nullopt;
}

}  // namespace vopa
