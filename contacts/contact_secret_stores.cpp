#include "contacts/contact_secret_stores.h"

#include <filesystem>
#include <mutex>

#include "contacts/contact_secret_names.h"
#include "platform/config_folders.h"

namespace vopa {

std::shared_ptr<ContactSecretStores> ContactSecretStores::ForCurrentUser() {
    static std::mutex mutex;
    static std::filesystem::path sharedFolder;
    static std::shared_ptr<ContactSecretStores> shared;

    // Both storages find the hive and the protection key through this folder.
    const std::filesystem::path folder = platform::UserConfigFolder();
    std::lock_guard lock(mutex);
    if (shared && folder == sharedFolder) return shared;
    auto opened = std::make_shared<ContactSecretStores>();
    opened->current.Open(kContactSecretsKeyPath);
    opened->legacy.Open(kLegacyContactSecretsKeyPath);
    if (opened->current.IsOpen() && opened->legacy.IsOpen()) {
        shared = opened;
        sharedFolder = folder;
    }
    return opened;
}

}  // namespace vopa
