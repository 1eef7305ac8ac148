/*
 * Holds a hive as a sorted map from folded path to key, each key with a sorted map from folded
 * name to value. Lookups fold the name they are given and compare folded text, while the original
 * spelling is stored beside it. Writes go through KeyAt, which also adds missing ancestors, so a
 * key in the map has all its parents there too.
 */
#include "store/registry_hive.h"

#include "store/registry_key_path.h"

namespace vopa::platform {

// Entered under the empty path, so the root is found like any other key and is never created
// later.
RegistryHive::RegistryHive() { keys_.emplace(std::string(), Key{}); }

bool RegistryHive::HasKey(std::string_view path) const { return keys_.contains(FoldedName(path).view()); }

void RegistryHive::CreateKey(std::string_view path) { KeyAt(path); }

const RegistryValue* RegistryHive::FindValue(std::string_view path, std::string_view name) const {
    const Key* key = FindKey(path);
    return key == nullptr ? nullptr : FindValue(*key, name);
}

const RegistryHive::Key* RegistryHive::FindKey(std::string_view path) const {
    const auto key = keys_.find(FoldedName(path).view());
    return key == keys_.end() ? nullptr : &key->second;
}

const RegistryValue* RegistryHive::FindValue(const Key& key, std::string_view name) {
    const auto value = key.values.find(FoldedName(name).view());
    return value == key.values.end() ? nullptr : &value->second.value;
}

bool RegistryHive::HasValueStartingWith(const Key& key, std::string_view prefix) {
    const FoldedName folded(prefix);
    // Names sharing a prefix lie next to each other in the sorted map, so the first name not less
    // than the prefix settles it. With "b1" and "c" stored, prefix "b" lands on "b1" and matches;
    // "bz" lands on "c" and does not. An empty prefix matches as soon as the key has a value.
    const auto first = key.values.lower_bound(folded.view());
    return first != key.values.end() && first->first.starts_with(folded.view());
}

void RegistryHive::SetValue(std::string_view path, std::string_view name, RegistryValue value) {
    auto& values = KeyAt(path).values;
    // An existing entry is left as it is, which keeps its first spelling; the value is then
    // assigned in both cases.
    auto entry = values.try_emplace(FoldRegistryName(name), NamedValue{std::string(name), {}}).first;
    entry->second.value = std::move(value);
}

bool RegistryHive::DeleteValue(std::string_view path, std::string_view name) {
    const auto key = keys_.find(FoldedName(path).view());
    if (key == keys_.end()) return false;
    auto& values = key->second.values;
    const auto value = values.find(FoldedName(name).view());
    if (value == values.end()) return false;
    values.erase(value);
    return true;
}

RegistryHive::Key& RegistryHive::KeyAt(std::string_view path) {
    const std::string folded = FoldRegistryName(path);
    const auto [key, created] = keys_.try_emplace(folded, Key{std::string(path), {}});
    // Adding to a std::map leaves iterators valid, so `key` can still be used after the ancestors
    // are inserted.
    if (created) CreateMissingAncestors(path, folded);
    return key->second;
}

void RegistryHive::CreateMissingAncestors(std::string_view path, std::string_view folded) {
    // Folding keeps every "\\", so the ancestors' folded paths are prefixes
    // of `folded`. Deepest first: once one exists, so do all above it.
    std::size_t pathEnd = path.size();
    std::size_t foldedEnd = folded.size();
    // For "A\B\C" the cuts fall at 3 and then 1, adding "A\B" and "A". Both ends step back one
    // separator per round, so the two paths are cut at the same level even if folding changed
    // their lengths.
    while ((pathEnd = path.rfind('\\', pathEnd - 1)) != std::string_view::npos) {
        foldedEnd = folded.rfind('\\', foldedEnd - 1);
        const bool created =
            keys_.try_emplace(std::string(folded.substr(0, foldedEnd)), Key{std::string(path.substr(0, pathEnd)), {}})
                .second;
        // With pathEnd at 0 the next subtraction would wrap round and search the whole path again.
        if (!created || pathEnd == 0) return;
    }
}

}  // namespace vopa::platform
