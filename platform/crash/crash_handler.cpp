/*
 * Turns a fatal signal into one dump file and one start of a relaunch program, then lets the
 * process die by that signal. InstallCrashHandler builds a PreparedCrash and publishes it through
 * an atomic pointer. HandleCrash reads it, claims the dump for its thread, writes, relaunches and
 * puts the earlier signal actions back. RemoveCrashHandler takes the pointer back and frees it.
 */
#include "platform/crash/crash_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "platform/alternate_signal_stack.h"
#include "platform/crash/minidump_writer.h"

extern char** environ;

namespace vopa::platform {
namespace {

// The position in this array is also the index into PreparedCrash::earlier.
constexpr int kCaughtSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr size_t kSignalCount = sizeof(kCaughtSignals) / sizeof(kCaughtSignals[0]);

// All the handler touches, made before any crash.
struct PreparedCrash {
    std::string dumpPath;
    std::string program;
    std::vector<std::string> arguments;
    // Points into program and arguments, so neither may change once this is filled.
    std::vector<char*> argv;  // program, arguments, null
    MinidumpWriter writer;
    struct sigaction earlier[kSignalCount] = {};
};

// Set before the handlers are installed, cleared after they are removed.
std::atomic<PreparedCrash*> prepared{nullptr};
// Thread id that claimed the dump, 0 before any claim. It is not reset, so a process writes at
// most one dump.
std::atomic<pid_t> dumpingThread{0};

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void RestoreEarlierActions(const PreparedCrash& crash) {
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kCaughtSignals[i], &crash.earlier[i], nullptr);
}

// A fork without the atfork handlers (which may take locks), then execve.
void StartRelaunchProgram(const PreparedCrash& crash) {
    if (crash.program.empty()) return;
    const long child = syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    // The parent leaves here, and so does a failed clone, which gives -1.
    if (child != 0) return;
    // The handler's mask would pass through execve.
    sigset_t none;
    sigemptyset(&none);
    // The raw call wants the size of the kernel's signal set, 8 bytes, not that of the larger
    // sigset_t.
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof(unsigned long));
    execve(crash.argv[0], crash.argv.data(), environ);
    syscall(SYS_exit_group, 127);
}

void WriteDump(PreparedCrash& crash, int signal, siginfo_t* info, void* context) {
    const int fd = open(crash.dumpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    CrashSnapshot snapshot{signal, info, static_cast<const ucontext_t*>(context), CurrentThreadId()};
    crash.writer.Write(fd, snapshot);
    close(fd);
}

void HandleCrash(int signal, siginfo_t* info, void* context) {
    PreparedCrash* crash = prepared.load();
    if (!crash) return;
    const pid_t self = CurrentThreadId();
    pid_t expected = 0;
    if (!dumpingThread.compare_exchange_strong(expected, self)) {
        // Another thread is writing the one dump and will end the process.
        if (expected != self) {
            const timespec second{1, 0};
            for (;;) nanosleep(&second, nullptr);
        }
        RestoreEarlierActions(*crash);
        return;
    }
    WriteDump(*crash, signal, info, context);
    StartRelaunchProgram(*crash);
    RestoreEarlierActions(*crash);
    // A fault repeats when the handler returns; a sent signal must be sent again.
    if (!info || info->si_code <= 0 || signal == SIGABRT) syscall(SYS_tgkill, getpid(), self, signal);
}

}  // namespace

bool InstallCrashHandler(const CrashHandlerSettings& settings) {
    // Removing first keeps our own handler from being saved as the earlier action.
    RemoveCrashHandler();
    auto crash = std::make_unique<PreparedCrash>();
    crash->dumpPath = settings.dumpPath;
    crash->program = settings.relaunchProgram;
    crash->arguments = settings.relaunchArguments;
    crash->argv.push_back(crash->program.data());
    for (std::string& argument : crash->arguments) crash->argv.push_back(argument.data());
    crash->argv.push_back(nullptr);

    EnsureAlternateSignalStack();
    struct sigaction action {};
    action.sa_sigaction = HandleCrash;
    // After a stack overflow the normal stack has no room for the handler's frame.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kCaughtSignals) sigaddset(&action.sa_mask, signal);

    PreparedCrash* raw = crash.release();
    // Published before the first sigaction, since a crash may arrive right after it.
    prepared.store(raw);
    for (size_t i = 0; i < kSignalCount; ++i) {
        if (sigaction(kCaughtSignals[i], &action, &raw->earlier[i]) != 0) {
            RemoveCrashHandler();
            return false;
        }
    }
    return true;
}

void RemoveCrashHandler() {
    PreparedCrash* crash = prepared.exchange(nullptr);
    if (!crash) return;
    RestoreEarlierActions(*crash);
    delete crash;
}

}  // namespace vopa::platform
