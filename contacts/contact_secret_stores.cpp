#include "contacts/contact_secret_stores.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include "contacts/contact_secret_names.h"
#include "platform/config_folders.h"

namespace vopa {

namespace {

thread_local ContactSecretStores::Snapshot* innermostSnapshot = nullptr;

}  // namespace

ContactSecretStores::Snapshot::Snapshot(std::shared_ptr<ContactSecretStores> stores)
    : stores_(std::move(stores)),
      hive_(stores_ ? stores_->current.LoadHive() : nullptr),
      keyHold_(stores_ ? stores_->current.protection() : platform::DataProtection({})),
      outer_(innermostSnapshot) {
    innermostSnapshot = this;
}

ContactSecretStores::Snapshot::~Snapshot() { innermostSnapshot = outer_; }

std::shared_ptr<const platform::RegistryHive> ContactSecretStores::LoadHive() const {
    for (const Snapshot* snapshot = innermostSnapshot; snapshot != nullptr; snapshot = snapshot->outer_) {
        if (snapshot->stores_.get() == this && snapshot->hive_) return snapshot->hive_;
    }
    return current.LoadHive();
}

std::shared_ptr<ContactSecretStores> ContactSecretStores::ForCurrentUser() {
    static std::mutex mutex;
    static std::filesystem::path sharedFolder;
    static std::shared_ptr<ContactSecretStores> shared;

    if (innermostSnapshot != nullptr && innermostSnapshot->stores_) return innermostSnapshot->stores_;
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
