#pragma once

#include <cstdint>
#include <optional>

#include "platform/cpu.h"

namespace vopa {

// What the processor offers: architecture, instruction-set features and
// core counts. Detected once per process.
class CPUInfo {
public:
    enum Architecture : int { kX86_64 = 1, kArm64 = 2 };

    enum Feature : uint64_t {
        kSSE = 0x1,
        kSSE2 = 0x2,
        kSSE3 = 0x4,
        kSSSE3 = 0x8,
        kSSE4_1 = 0x10,
        kSSE4_2 = 0x20,
        kAVX = 0x40,
        kAVX2 = 0x80,
        kNEON = 0x100,
        kSVE = 0x200,
        kSVE2 = 0x400,
        kI8MM = 0x800,
    };

    // Whether any bit of `mask` is set. The first call detects the
    // processor and logs what it found.
    static bool HasFeature(uint64_t mask);

    static int architecture();
    static uint64_t features();

    // The x86 features that CPUID's leaves 1 and 7 name, where AVX and AVX2
    // count only when the OS saves the YMM registers (XCR0 bits 1 and 2);
    // without that their instructions fault.
    static uint64_t X86Features(const std::optional<platform::CpuidRegisters>& leaf1,
                                const std::optional<platform::CpuidRegisters>& leaf7, std::optional<uint64_t> xcr0);

    // One INFO line on "CPUInfo": architecture, core counts, notable features.
    static void Log();

    // Physical cores as the system describes them; the logical count when
    // that cannot be read.
    static int CountPhysicalCores();
    // The physical core count, read once and cached; never 0.
    static unsigned CoreCount();
};

}  // namespace vopa
