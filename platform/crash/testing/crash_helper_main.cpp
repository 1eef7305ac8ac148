// A program that installs the crash handler and then crashes in the way its
// first argument names. Built without sanitizers, which would take these
// signals for themselves.
//
//   crash_helper <how> <dump path> <relaunch program or "-">
//
// Before crashing it prints "tid <id>" and "function <address>" (the
// function that faults); after the handler has run it prints
// "handler mallocs <n>", the number of allocations made inside it.

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/alternate_signal_stack.h"
#include "platform/crash/crash_handler.h"

// glibc's own entry points. The replacements below forward to them, because calling malloc from
// inside malloc would recurse without end.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);

namespace {

// Shared by the whole process, not kept per thread: an allocation on another thread while the
// handler runs is counted too.
std::atomic<bool> insideHandler{false};
std::atomic<int> handlerMallocs{0};

void CountAllocation() {
    if (insideHandler.load(std::memory_order_relaxed)) handlerMallocs.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Defining malloc in the program replaces the library's for the whole process, so allocations made
// inside libraries pass through the counter as well.
extern "C" void* malloc(size_t size) {
    CountAllocation();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    CountAllocation();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size) {
    CountAllocation();
    return __libc_realloc(pointer, size);
}
extern "C" void* memalign(size_t alignment, size_t size) {
    CountAllocation();
    return __libc_memalign(alignment, size);
}
extern "C" int posix_memalign(void** out, size_t alignment, size_t size) {
    CountAllocation();
    *out = __libc_memalign(alignment, size);
    // posix_memalign reports failure through its return value, not errno.
    return *out ? 0 : ENOMEM;
}
extern "C" void* aligned_alloc(size_t alignment, size_t size) {
    CountAllocation();
    return __libc_memalign(alignment, size);
}
extern "C" void free(void* pointer) { __libc_free(pointer); }

namespace {

// Indexed by signal number; holds the actions that were in place before wrapping, for
// CountingHandler to call.
struct sigaction installed[NSIG];

// Formats on the stack and writes directly to the descriptor, since text left in a stdio buffer
// would be lost when the process dies.
void WriteLine(const char* label, unsigned long value, bool hex) {
    char line[64];
    const int length = snprintf(line, sizeof(line), hex ? "%s %#lx\n" : "%s %lu\n", label, value);
    if (write(STDOUT_FILENO, line, static_cast<size_t>(length)) < 0) return;
}

// Runs the installed handler with the allocation count on.
void CountingHandler(int signal, siginfo_t* info, void* context) {
    // The flag covers the installed handler's call alone, so the printing below adds nothing to
    // the count. If that handler does not return, no count is printed.
    insideHandler = true;
    installed[signal].sa_sigaction(signal, info, context);
    insideHandler = false;
    WriteLine("handler mallocs", static_cast<unsigned long>(handlerMallocs.load()), false);
}

// Must run after InstallCrashHandler, whose actions it saves. Each wrapper starts as a copy of the
// installed action, so flags and signal mask stay the same and just the function changes.
void WrapInstalledHandlers() {
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) {
        sigaction(signal, nullptr, &installed[signal]);
        struct sigaction wrapper = installed[signal];
        wrapper.sa_sigaction = CountingHandler;
        sigaction(signal, &wrapper, nullptr);
    }
}

// Callers pass null when no function address is offered for comparison; the line then reads
// "function 0".
void PrintThread(void* function) {
    WriteLine("tid", static_cast<unsigned long>(syscall(SYS_gettid)), false);
    WriteLine("function", reinterpret_cast<unsigned long>(function), true);
}

// Kept out of line so that the faulting instruction lies inside the function whose address is
// printed. The volatile access keeps the compiler from dropping the write.
__attribute__((noinline)) void CrashByNullWrite() {
    PrintThread(reinterpret_cast<void*>(&CrashByNullWrite));
    *static_cast<volatile int*>(nullptr) = 1;
}

__attribute__((noinline)) void CrashByDivision() {
    PrintThread(reinterpret_cast<void*>(&CrashByDivision));
    volatile int numerator = 1;  // a known 1 would let the compiler drop the division
    volatile int zero = 0;
    volatile int result = numerator / zero;
    (void)result;
}

// Maps two pages over a file one page long. With 4096-byte pages, byte 4096 is inside the mapping
// but has no file behind it, so the write raises SIGBUS, not SIGSEGV. The file is unlinked at once
// because the crash leaves no chance to clean up later.
__attribute__((noinline)) void CrashByTruncatedMapping() {
    PrintThread(reinterpret_cast<void*>(&CrashByTruncatedMapping));
    char path[] = "/tmp/crash_helper_XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    const long page = sysconf(_SC_PAGESIZE);
    if (fd < 0 || ftruncate(fd, page) != 0) std::abort();
    auto* mapped = static_cast<volatile char*>(mmap(nullptr, page * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    mapped[page] = 1;  // past the file's end
}

#pragma GCC diagnostic ignored "-Winfinite-recursion"
// Reading frame after the call keeps this from becoming a tail call, which would reuse one stack
// frame. The volatile array makes each level take at least 512 bytes, so the stack runs out
// quickly.
__attribute__((noinline)) int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return Recurse(depth + 1) + frame[0];
}

void CrashByOverflowOnWorker() {
    std::thread worker([] {
        // Alternate signal stacks belong to a single thread, and a handler cannot run on the stack
        // that has just overflowed, so the worker needs its own before recursing.
        vopa::platform::EnsureAlternateSignalStack();
        PrintThread(reinterpret_cast<void*>(&Recurse));
        Recurse(0);
    });
    worker.join();
}

// While this constructor runs the object is still a Base, so Pure has no implementation to reach,
// even though Derived overrides it. Going through the out-of-line CallPure keeps the call virtual;
// the C++ runtime then ends the process.
struct Base {
    Base() { CallPure(); }
    virtual ~Base() = default;
    virtual void Pure() = 0;
    __attribute__((noinline)) void CallPure() { Pure(); }
};
struct Derived : Base {
    void Pure() override {}
};

void CrashByPureVirtualCall() {
    PrintThread(nullptr);
    Derived derived;
}

void CrashOnTwoThreads() {
    std::atomic<int> ready{0};
    auto crash = [&] {
        vopa::platform::EnsureAlternateSignalStack();
        ready.fetch_add(1);
        // Each thread spins until both have arrived, so the two faults come as close together as
        // possible.
        while (ready.load() < 2) {
        }
        *static_cast<volatile int*>(nullptr) = 2;
    };
    // Prints the main thread's id, which is neither of the two that crash.
    PrintThread(nullptr);
    std::thread first(crash);
    std::thread second(crash);
    first.join();
    second.join();
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means bad usage or an unknown crash name, 3 that the handler could not be
    // installed.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <how> <dump path> <relaunch program or ->\n", argv[0]);
        return 2;
    }
    vopa::platform::CrashHandlerSettings settings;
    settings.dumpPath = argv[2];
    // With "-" the relaunch settings keep their defaults.
    if (std::strcmp(argv[3], "-") != 0) {
        settings.relaunchProgram = argv[3];
        settings.relaunchArguments = {"--crashreport"};
    }
    if (!vopa::platform::InstallCrashHandler(settings)) return 3;
    WrapInstalledHandlers();

    const std::string how = argv[1];
    if (how == "null-write") CrashByNullWrite();
    else if (how == "abort") {
        PrintThread(nullptr);
        std::abort();
    } else if (how == "trap") {
        PrintThread(nullptr);
        __builtin_trap();
    }
    else if (how == "divide") CrashByDivision();
    else if (how == "bus") CrashByTruncatedMapping();
    else if (how == "overflow-on-worker") CrashByOverflowOnWorker();
    else if (how == "pure-virtual") CrashByPureVirtualCall();
    else if (how == "two-threads") CrashOnTwoThreads();
    else return 2;
    return 0;
}
