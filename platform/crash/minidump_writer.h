#pragma once

#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdint>

#include "platform/crash/process_maps.h"

namespace vopa::platform {

// What the signal handler knows of a crash.
struct CrashSnapshot {
    int signal = 0;
    const siginfo_t* info = nullptr;
    const ucontext_t* context = nullptr;
    pid_t threadId = 0;
};

// Writes minidumps of this process for AMD64: system information, the
// crashing thread with its registers and stack, the loaded modules with their
// GNU build ids, the exception and the raw memory map. Everything it needs is
// made by the constructor; Write is async-signal-safe (no allocation, no
// locks, system calls only).
class MinidumpWriter {
public:
    MinidumpWriter();
    ~MinidumpWriter();
    MinidumpWriter(const MinidumpWriter&) = delete;
    MinidumpWriter& operator=(const MinidumpWriter&) = delete;

    // Writes the dump to `fd` from its current position 0. False on a write
    // failure; the file then holds what was written.
    bool Write(int fd, const CrashSnapshot& crash);

    static constexpr uint64_t kMaxStackBytes = 256 * 1024;
    static constexpr uint64_t kRedZone = 128;

private:
    struct ModuleEntry;
    class Output;

    size_t CollectModules();
    bool WriteSystemInfo(Output& out);
    bool WriteThreadAndException(Output& out, const CrashSnapshot& crash);
    bool WriteModules(Output& out, size_t count);

    ProcessMaps maps_;
    ModuleEntry* modules_ = nullptr;
    size_t moduleCapacity_ = 0;
    // Facts that are not safe to ask for inside a handler, asked for now.
    uint8_t processorCount_ = 0;
    uint32_t kernelVersion_[3] = {};
    char kernelText_[512] = {};
};

}  // namespace vopa::platform
