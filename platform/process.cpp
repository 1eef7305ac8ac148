/*
 * Starts other programs without a shell and answers two questions about the running process from
 * /proc. Both ways of starting share one spawn helper, which gives the child a clean signal state
 * and only the standard streams. They differ in who collects the exit status: a detached thread
 * when the caller does not wait, or the calling thread itself. A child must be waited for by just
 * one of them.
 */
#include "platform/process.h"
#include "platform/alternate_signal_stack.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <thread>

extern char** environ;

namespace vopa::platform {
namespace {

// The child runs independently; a detached waiter collects its exit status
// so that it does not linger as a zombie.
void ReapWhenDone(pid_t child) {
    std::thread([child] {
        EnsureAlternateSignalStack();
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Owns the two spawn objects, which need a matching destroy call; copying is barred so that they
// are not destroyed twice.
class SpawnSettings {
public:
    SpawnSettings() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        // Only the standard streams pass to the child.
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        // Blocked and ignored signals survive exec. Without these two settings a child would start
        // with whatever this process blocks or ignores, such as SIGPIPE.
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        // The mask and the defaults set above take effect only with these flags.
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// Starts the child; `searchPath` looks a program name without "/" up on PATH.
int Spawn(const std::string& program, const std::vector<std::string>& arguments, bool searchPath, pid_t& child) {
    std::vector<std::string> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(program);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of texts, which must not grow or change from here until
    // the spawn call returns.
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    const SpawnSettings settings;
    const auto spawn = searchPath ? posix_spawnp : posix_spawn;
    // The spawn functions return the error number itself and do not report through errno.
    return spawn(&child, program.c_str(), settings.actions(), settings.attributes(), argv.data(), environ);
}

}  // namespace

int StartProcess(const std::string& program, const std::vector<std::string>& arguments) {
    pid_t child = 0;
    const int error = Spawn(program, arguments, false, child);
    if (error != 0) return error;
    ReapWhenDone(child);
    return 0;
}

ProcessExit RunProcess(const std::string& program, const std::vector<std::string>& arguments) {
    pid_t child = 0;
    if (const int error = Spawn(program, arguments, true, child); error != 0) return {error, -1};
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return {errno, -1};
    }
    // A program ended by a signal has no exit code and gives -1, with startError still 0.
    return {0, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string ExecutablePath() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        // readlink cuts a long path silently, so a completely filled buffer may hold only part of
        // it. A path of 256 characters fills the first buffer, and the second try has 512.
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

bool IsInLoginSession() {
    // The audit session id is set by the login and inherited by everything
    // started from it; "unset" is the all-ones 32-bit value.
    constexpr unsigned long kUnsetSession = 4294967295UL;
    std::ifstream file("/proc/self/sessionid");
    unsigned long session = kUnsetSession;
    // Without a readable number, for instance on a kernel without audit support, the answer is
    // false.
    if (!(file >> session)) return false;
    return session != kUnsetSession;
}

}  // namespace vopa::platform
