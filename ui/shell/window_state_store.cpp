/*
 * Reads and writes named binary values through one registry key, opened in the constructor and
 * kept for the object's life.
 */
#include "ui/shell/window_state_store.h"

#include "store/registry_key.h"

namespace vopa {

WindowStateStore::WindowStateStore() {
    key_.Create(platform::RegistryKey::Root(platform::RegistryRoot::CurrentUser), "SOFTWARE\\Vopa Desktop\\Client");
}

std::optional<QByteArray> WindowStateStore::Read(const std::string& name) const {
    platform::RegistryValue value;
    // The null test must come first, as the query goes through the pointer.
    if (key_.key() == nullptr || key_.key()->QueryValue(name, &value) != platform::RegistryResult::Ok ||
        value.type != platform::RegistryValueType::Binary) {
        return std::nullopt;
    }
    // Copies the bytes, since `value` ends with this call.
    return QByteArray(value.data.data(), static_cast<int>(value.data.size()));
}

void WindowStateStore::Write(const std::string& name, const QByteArray& bytes) {
    // Without a key the write is silently dropped.
    if (key_.key() == nullptr) return;
    key_.key()->SetValue(name, platform::RegistryValue::Binary(std::string_view(bytes.constData(), bytes.size())));
}

}  // namespace vopa
