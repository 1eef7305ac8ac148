#pragma once

// The client program as a user starts it, with configuration, data and
// runtime folders of its own, pointed at the test's Connect service and
// sign-in page, and a browser that fetches whatever link it is given with
// curl. Its standard error (the sanitizers' reports) goes to a file.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"

extern char** environ;

namespace vopa::e2e {

class ClientProgram {
public:
    struct Service {
        std::string address;  // "localhost:PORT"
        int authPort = 0;
        std::string caFile;
    };

    explicit ClientProgram(const Service& service) {
        for (const char* folder : {"config", "data", "cache", "runtime", "data/applications"})
            std::filesystem::create_directories(folders_.Child(folder));
        std::filesystem::permissions(folders_.Child("runtime"), std::filesystem::perms::owner_all);
        WriteBrowser(service.caFile);
        std::map<std::string, std::string> variables = {
            {"XDG_CONFIG_HOME", folders_.Child("config")},
            {"XDG_DATA_HOME", folders_.Child("data")},
            {"XDG_CACHE_HOME", folders_.Child("cache")},
            {"XDG_RUNTIME_DIR", folders_.Child("runtime")},
            {"VOPA_SERVICE_ADDR", service.address},
            {"VOPA_AUTH_ADDR", "localhost:" + std::to_string(service.authPort)},
            {"SSL_CERT_FILE", service.caFile},
            // Nothing listens on port 1 of this machine.
            {"VOPA_CRASH_ADDR", "http://127.0.0.1:1"},
            {"BROWSER", browser_},
            // The libraries' own buffers kept to the end are no leak of ours;
            // naming them needs whole allocation stacks.
            {"LSAN_OPTIONS", "suppressions=" + folders_.WriteFile("leaks", kLibraryLeaks)},
            // Mesa's driver as one that stays loaded, so that the leak check
            // at exit can still name its buffers.
            {"LIBGL_DRIVERS_PATH", VOPA_KEPT_GL_DRIVERS},
        };
        environment_ = Environment(variables);
        pid_ = Start("stderr");
    }
    ClientProgram(const ClientProgram&) = delete;
    ClientProgram& operator=(const ClientProgram&) = delete;
    ~ClientProgram() {
        if (pid_ > 0 && !exitCode_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    int pid() const { return pid_; }

    // The program started once more with the same folders, as a person starts
    // it while it runs, and its exit code once it ended within `limit`.
    std::optional<int> StartAgain(std::chrono::milliseconds limit) {
        const pid_t again = Start("stderr-again");
        int status = 0;
        if (again <= 0) return std::nullopt;
        if (!platform::testing::WaitFor([&] { return waitpid(again, &status, WNOHANG) == again; }, limit)) {
            kill(again, SIGKILL);
            waitpid(again, nullptr, 0);
            return std::nullopt;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Its exit code once it ended within `limit` (-1 for a signal); none
    // while it runs on.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        if (pid_ <= 0) return -1;
        if (exitCode_) return exitCode_;
        int status = 0;
        if (platform::testing::WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit))
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitCode_;
    }

    // The day's log files, joined.
    std::string Log() const {
        std::string text;
        if (!std::filesystem::exists(LogFolder())) return text;
        for (const auto& entry : std::filesystem::directory_iterator(LogFolder()))
            if (entry.is_regular_file()) text += platform::testing::ReadWholeFile(entry.path());
        return text;
    }
    bool WaitForLog(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        return platform::testing::WaitFor([&] { return Log().find(text) != std::string::npos; }, limit);
    }
    std::string LogFolder() const { return folders_.Child("data") + "/Vopa Desktop/Client/Logs"; }
    // The files of the crash-dump folder.
    std::vector<std::string> CrashDumps() const {
        std::vector<std::string> dumps;
        const std::string folder = LogFolder() + "/crashdumps";
        if (!std::filesystem::exists(folder)) return dumps;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) dumps.push_back(entry.path());
        return dumps;
    }
    // What the program wrote to its standard error, each time it was started.
    std::string Errors() const {
        std::string errors = platform::testing::ReadWholeFile(folders_.Child("stderr"));
        if (std::filesystem::exists(folders_.Child("stderr-again")))
            errors += platform::testing::ReadWholeFile(folders_.Child("stderr-again"));
        return errors;
    }
    // The links the browser was given, one a line.
    std::string BrowsedLinks() const { return platform::testing::ReadWholeFile(folders_.Child("browsed")); }

private:
    // Qt's D-Bus connection and Mesa's driver keep buffers until the process ends.
    static constexpr char kLibraryLeaks[] =
        "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libLLVM\nleak:libGLX_mesa.so\nleak:libglapi.so\n";

    // The browser fetches the link as a person's browser would open it; the
    // desktop's default for https links is this browser too, as xdg-open
    // asks that before BROWSER.
    void WriteBrowser(const std::string& caFile) {
        browser_ = folders_.WriteFile("browser",
                                      "#!/bin/sh\n"
                                      "echo \"$1\" >> '" + folders_.Child("browsed") + "'\n"
                                      "exec curl -sS --max-time 20 --cacert '" + caFile + "' -o /dev/null \"$1\"\n");
        std::filesystem::permissions(browser_, std::filesystem::perms::owner_all);
        folders_.WriteFile("data/applications/test-browser.desktop",
                           "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + browser_ +
                               " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n");
        folders_.WriteFile("config/mimeapps.list",
                           "[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n"
                           "x-scheme-handler/http=test-browser.desktop\n");
    }

    // This process's environment with `variables` set.
    static std::vector<std::string> Environment(const std::map<std::string, std::string>& variables) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (!variables.count(text.substr(0, text.find('=')))) environment.push_back(text);
        }
        for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
        return environment;
    }

    // The program, its standard error in the file `errors` of the folders.
    pid_t Start(const std::string& errors) {
        std::vector<char*> envp;
        for (auto& entry : environment_) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = VOPA_CLIENT;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, folders_.Child(errors).c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    platform::testing::ScopedTempDir folders_;
    std::string browser_;
    std::vector<std::string> environment_;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

}  // namespace vopa::e2e
