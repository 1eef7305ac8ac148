/*
 * Moves secret texts between two stores, one name at a time or as a batch read beforehand. Both
 * ways share one step that deletes the old value only after the new one is written.
 */
#include "contacts/legacy_secret.h"


namespace vopa {
namespace {

bool MoveText(SecureStorage& legacy, SecureStorage& current, std::string_view name, const std::string& text) {
    if (!current.Write(name, text)) return false;
    legacy.Delete(name);
    return true;
}

}  // namespace

bool MoveLegacySecret(SecureStorage& legacy, SecureStorage& current, std::string_view name) {
    std::string text;
    return !name.empty() && legacy.Read(name, &text) && MoveText(legacy, current, name, text);
}

// Names and texts pair up by index, so `texts` needs at least as many entries as `names`.
void MoveLegacySecrets(SecureStorage& legacy, SecureStorage& current, std::span<const std::string_view> names,
                       std::vector<std::optional<std::string>>& texts) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (texts[i] && !MoveText(legacy, current, names[i], *texts[i])) texts[i].reset();
    }
}

}  // namespace vopa
