#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace vopa::platform::testing {

// Points the per-user and machine configuration folders into a fresh
// temporary folder for the object's life (XDG_CONFIG_HOME and
// VOPA_MACHINE_CONFIG_DIR), then restores the variables and removes it.
class TempConfigFolders {
public:
    TempConfigFolders() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vopa-test-XXXXXX";
        // Without a folder of its own a test would fall back to the real home.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        root_ = pattern;
        Replace("XDG_CONFIG_HOME", root_ / "config", &oldConfigHome_);
        Replace("VOPA_MACHINE_CONFIG_DIR", root_ / "machine", &oldMachineDir_);
    }
    TempConfigFolders(const TempConfigFolders&) = delete;
    TempConfigFolders& operator=(const TempConfigFolders&) = delete;
    ~TempConfigFolders() {
        Restore("XDG_CONFIG_HOME", oldConfigHome_);
        Restore("VOPA_MACHINE_CONFIG_DIR", oldMachineDir_);
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path configHome() const { return root_ / "config"; }
    std::filesystem::path userFolder() const { return configHome() / "Vopa Desktop"; }
    std::filesystem::path machineFolder() const { return root_ / "machine"; }

private:
    static void Replace(const char* name, const std::filesystem::path& value, std::optional<std::string>* old) {
        if (const char* current = std::getenv(name)) *old = current;
        ::setenv(name, value.c_str(), 1);
    }
    static void Restore(const char* name, const std::optional<std::string>& old) {
        if (old) {
            ::setenv(name, old->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    std::filesystem::path root_;
    std::optional<std::string> oldConfigHome_;
    std::optional<std::string> oldMachineDir_;
};

}  // namespace vopa::platform::testing
