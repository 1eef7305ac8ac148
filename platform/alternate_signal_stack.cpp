/*
 * Maps memory for a signal stack and installs it for the calling thread, unless the thread already
 * has one. A thread_local object owns the mapping, so its destructor undoes both when the thread
 * ends.
 */
#include "platform/alternate_signal_stack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace vopa::platform {
namespace {

// Enough for the crash handler and the minidump writer, which keep their
// large buffers elsewhere; a guard page below catches an overflow of it.
constexpr size_t kStackSize = 64 * 1024;

class AlternateSignalStack {
public:
    AlternateSignalStack() {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* mapping = mmap(nullptr, kStackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                             -1, 0);
        if (mapping == MAP_FAILED) return;
        // Stacks grow downwards here, so the guard is the lowest page. With 4096-byte pages the
        // mapping is 69632 bytes and the usable stack starts at offset 4096.
        mprotect(mapping, page, PROT_NONE);
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(mapping) + page;
        stack.ss_size = kStackSize;
        if (sigaltstack(&stack, nullptr) != 0) {
            munmap(mapping, kStackSize + page);
            return;
        }
        mapping_ = mapping;
        mappingSize_ = kStackSize + page;
    }

    ~AlternateSignalStack() {
        if (!mapping_) return;
        stack_t disabled{};
        disabled.ss_flags = SS_DISABLE;
        // Disabled before unmapping, or a late signal would run on memory that is gone.
        sigaltstack(&disabled, nullptr);
        munmap(mapping_, mappingSize_);
    }

    AlternateSignalStack(const AlternateSignalStack&) = delete;
    AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

private:
    void* mapping_ = nullptr;
    size_t mappingSize_ = 0;
};

}  // namespace

void EnsureAlternateSignalStack() {
    stack_t current{};
    // Returning here leaves the thread_local unconstructed, so a stack installed by other code
    // stays in place.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    thread_local AlternateSignalStack stack;
}

}  // namespace vopa::platform
