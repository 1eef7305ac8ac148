/*
 * Carries out registry calls on a key that is only a hive file and a path. Each reading call loads
 * the hive, from the cache if the file is unchanged, and looks the path up anew; each writing call
 * passes a small change to the file's Update, which runs it under the lock and stores the result.
 * Nothing found earlier is remembered, so a key deleted meanwhile is simply not found.
 */
#include "store/registry_key.h"

#include "platform/config_folders.h"
#include "store/registry_key_path.h"

namespace vopa::platform {

RegistryKey::RegistryKey(RegistryHiveFile file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

RegistryKey RegistryKey::Root(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::CurrentUser: {
            const auto folder = UserConfigFolder();
            // With an empty folder, joining would give the bare name "hkcu.hive", a file in
            // whatever the working directory happens to be.
            return RootOf(folder.empty() ? std::filesystem::path() : folder / "hkcu.hive");
        }
        case RegistryRoot::LocalMachine:
            return RootOf(MachineConfigFolder() / "hklm.hive");
    }
    return RegistryKey();
}

RegistryKey RegistryKey::RootOf(std::filesystem::path hiveFile) {
    return RegistryKey(RegistryHiveFile(std::move(hiveFile)), std::string());
}

// The hive is written even if the key exists already. `out` is set only on success.
RegistryResult RegistryKey::CreateSubKey(std::string_view subPath, RegistryKey* out) const {
    std::string path = JoinKeyPath(path_, subPath);
    // Two valid paths can be too deep once joined: 500 levels and 20 more make 520, over the limit
    // of 512.
    if (!IsValidKeyPath(subPath) || !IsValidKeyPath(path)) return RegistryResult::InvalidArgument;
    const RegistryResult result = file_.Update([&](RegistryHive& hive) {
        hive.CreateKey(path);
        return RegistryResult::Ok;
    });
    // The path is moved only now, because the change above uses it by reference.
    if (result == RegistryResult::Ok) *out = RegistryKey(file_, std::move(path));
    return result;
}

RegistryResult RegistryKey::OpenSubKey(std::string_view subPath, RegistryKey* out) const {
    std::string path = JoinKeyPath(path_, subPath);
    if (!IsValidKeyPath(subPath) || !IsValidKeyPath(path)) return RegistryResult::InvalidArgument;
    std::shared_ptr<const RegistryHive> hive;
    if (const auto loaded = file_.Load(&hive); loaded != RegistryResult::Ok) return loaded;
    if (!hive->HasKey(path)) return RegistryResult::NotFound;
    *out = RegistryKey(file_, std::move(path));
    return RegistryResult::Ok;
}

RegistryResult RegistryKey::QueryValue(std::string_view name, RegistryValue* out) const {
    std::shared_ptr<const RegistryHive> hive;
    if (const auto loaded = file_.Load(&hive); loaded != RegistryResult::Ok) return loaded;
    // Points into the loaded hive, so the value is copied out while `hive` still holds it.
    const RegistryValue* value = hive->FindValue(path_, name);
    if (value == nullptr) return RegistryResult::NotFound;
    *out = *value;
    return RegistryResult::Ok;
}

// Looks the key up once for all names. Earlier contents of `out` are dropped and entry i belongs
// to names[i]; if the key is missing, every entry is none.
void RegistryKey::QueryValuesIn(const RegistryHive& hive, std::span<const std::string_view> names,
                                std::vector<std::optional<RegistryValue>>* out) const {
    out->assign(names.size(), std::nullopt);
    const RegistryHive::Key* key = hive.FindKey(path_);
    if (key == nullptr) return;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (const RegistryValue* value = RegistryHive::FindValue(*key, names[i])) (*out)[i] = *value;
    }
}

bool RegistryKey::HasValueStartingWithIn(const RegistryHive& hive, std::string_view prefix) const {
    const RegistryHive::Key* key = hive.FindKey(path_);
    return key != nullptr && RegistryHive::HasValueStartingWith(*key, prefix);
}

RegistryResult RegistryKey::SetValue(std::string_view name, const RegistryValue& value) const {
    // Checked before Update, so a refused value neither takes the lock nor touches the file.
    if (!value.IsWellFormed()) return RegistryResult::InvalidArgument;
    return file_.Update([&](RegistryHive& hive) {
        hive.SetValue(path_, name, value);
        return RegistryResult::Ok;
    });
}

RegistryResult RegistryKey::DeleteValue(std::string_view name) const {
    return file_.Update([&](RegistryHive& hive) {
        // NotFound makes Update stop before writing, so deleting a missing value leaves the file
        // unchanged.
        return hive.DeleteValue(path_, name) ? RegistryResult::Ok : RegistryResult::NotFound;
    });
}

}  // namespace vopa::platform
