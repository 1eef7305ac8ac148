/*
 * Wraps a registry key in an owner that holds at most one at a time. Create tries Open first, and
 * Open drops the held key before looking up the new one, so after a failure of either the object
 * is empty.
 */
#include "store/reg_key.h"

namespace vopa {

RegKey::~RegKey() = default;

bool RegKey::Create(const platform::RegistryKey& root, std::string_view subKey) {
    // Creating rewrites the whole hive; every contact record opens its keys,
    // which almost always exist.
    if (Open(root, subKey)) return true;
    platform::RegistryKey created;
    if (root.CreateSubKey(subKey, &created) != platform::RegistryResult::Ok) return false;
    key_ = std::move(created);
    return true;
}

bool RegKey::Open(const platform::RegistryKey& root, std::string_view subKey) {
    Close();
    platform::RegistryKey opened;
    if (root.OpenSubKey(subKey, &opened) != platform::RegistryResult::Ok) return false;
    key_ = std::move(opened);
    return true;
}

bool RegKey::QueryString(std::string_view name, std::string* out) const {
    platform::RegistryValue value;
    // `out` is written only after these checks pass. Without a zero byte find() gives npos and the
    // whole string is kept.
    if (!key_ || key_->QueryValue(name, &value) != platform::RegistryResult::Ok ||
        value.type != platform::RegistryValueType::String) {
        return false;
    }
    *out = value.data.substr(0, value.data.find('\0'));
    return true;
}

}  // namespace vopa
