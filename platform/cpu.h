#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vopa::platform {

enum class CpuArchitecture { Unknown, X86_64, Arm64 };

#if defined(__x86_64__)
inline constexpr CpuArchitecture kCpuArchitecture = CpuArchitecture::X86_64;
#elif defined(__aarch64__)
inline constexpr CpuArchitecture kCpuArchitecture = CpuArchitecture::Arm64;
#else
inline constexpr CpuArchitecture kCpuArchitecture = CpuArchitecture::Unknown;
#endif

struct CpuidRegisters {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// The CPUID registers of `leaf` and `subleaf`; nothing when the processor
// does not have that leaf or is not an x86 processor.
std::optional<CpuidRegisters> Cpuid(uint32_t leaf, uint32_t subleaf);

// The register of the state components the OS saves and restores (XCR0),
// read with XGETBV; nothing unless CPUID says the OS has enabled XSAVE.
std::optional<uint64_t> ReadXcr0();

inline constexpr const char* kCpuTopologyRoot = "/sys/devices/system/cpu";

// Physical cores (distinct package and core ids) of the online processors
// described under `root`; 0 when none can be read.
int CountPhysicalCores(const std::string& root = kCpuTopologyRoot);

}  // namespace vopa::platform
