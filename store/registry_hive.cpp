#include "store/registry_hive.h"

#include "store/registry_key_path.h"

namespace vopa::platform {

RegistryHive::RegistryHive() { keys_.emplace(std::string(), Key{}); }

bool RegistryHive::HasKey(std::string_view path) const { return keys_.contains(FoldRegistryName(path)); }

void RegistryHive::CreateKey(std::string_view path) { KeyAt(path); }

const RegistryValue* RegistryHive::FindValue(std::string_view path, std::string_view name) const {
    const auto key = keys_.find(FoldRegistryName(path));
    if (key == keys_.end()) return nullptr;
    const auto value = key->second.values.find(FoldRegistryName(name));
    return value == key->second.values.end() ? nullptr : &value->second.value;
}

void RegistryHive::SetValue(std::string_view path, std::string_view name, RegistryValue value) {
    auto& values = KeyAt(path).values;
    auto entry = values.try_emplace(FoldRegistryName(name), NamedValue{std::string(name), {}}).first;
    entry->second.value = std::move(value);
}

bool RegistryHive::DeleteValue(std::string_view path, std::string_view name) {
    const auto key = keys_.find(FoldRegistryName(path));
    return key != keys_.end() && key->second.values.erase(FoldRegistryName(name)) > 0;
}

RegistryHive::Key& RegistryHive::KeyAt(std::string_view path) {
    // Parents first, so that every stored key has its ancestors.
    for (std::size_t end = path.find('\\'); end != std::string_view::npos; end = path.find('\\', end + 1)) {
        const auto parent = path.substr(0, end);
        keys_.try_emplace(FoldRegistryName(parent), Key{std::string(parent), {}});
    }
    return keys_.try_emplace(FoldRegistryName(path), Key{std::string(path), {}}).first->second;
}

}  // namespace vopa::platform
