/*
 * Reads the processor's identification registers once, turns them into feature flags, and reports
 * them with the core counts. Architecture and features live in a function-local static, filled on
 * first use; the core count has its own atomic cache. The first HasFeature call also runs Log,
 * which reads both.
 */
#include "base/system/cpu_info.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "base/logging/log.h"
#include "platform/cpu.h"

namespace vopa {
namespace {

const std::shared_ptr<LogComponent>& CpuLog() {
    static const auto log = Logger::Instance()->GetComponent("CPUInfo");
    return log;
}

struct Detected {
    int architecture = 0;
    uint64_t features = 0;
};

// For example, bit 26 of edx set gives kSSE2 when called with (edx, 26, kSSE2), and 0 otherwise.
uint64_t FlagIf(uint32_t reg, int bit, uint64_t flag) { return (reg >> bit) & 1u ? flag : 0; }

Detected Detect() {
    Detected detected;
    if (platform::kCpuArchitecture == platform::CpuArchitecture::X86_64) detected.architecture = CPUInfo::kX86_64;
    detected.features = CPUInfo::X86Features(platform::Cpuid(1, 0), platform::Cpuid(7, 0), platform::ReadXcr0());
    return detected;
}

const Detected& DetectedOnce() {
    static const Detected detected = Detect();
    return detected;
}

// 0 means not counted yet, which works because CoreCount never stores 0. Threads that arrive
// together may each do the count and store their result.
std::atomic<unsigned> cachedCoreCount{0};

// Each text carries its own trailing space, so the log line can join the present features without
// separators.
const char* FeatureText(uint64_t feature, const char* text) { return CPUInfo::features() & feature ? text : ""; }

const char* ArchitectureText(int architecture) {
    switch (architecture) {
        case CPUInfo::kX86_64: return "x86_64";
        case CPUInfo::kArm64: return "arm64";
        default: return "Unknown";
    }
}

}  // namespace

uint64_t CPUInfo::X86Features(const std::optional<platform::CpuidRegisters>& leaf1,
                              const std::optional<platform::CpuidRegisters>& leaf7, std::optional<uint64_t> xcr0) {
    constexpr uint64_t kSavedXmmAndYmm = 0x6;
    if (!leaf1) return 0;
    uint64_t features = FlagIf(leaf1->edx, 25, kSSE) | FlagIf(leaf1->edx, 26, kSSE2) | FlagIf(leaf1->ecx, 0, kSSE3) |
                        FlagIf(leaf1->ecx, 9, kSSSE3) | FlagIf(leaf1->ecx, 19, kSSE4_1) | FlagIf(leaf1->ecx, 20, kSSE4_2);
    // Both bits must be set: an XCR0 of 0x5 masks to 0x4 and fails. A missing XCR0 counts as not
    // saved.
    const bool ymmSaved = xcr0 && (*xcr0 & kSavedXmmAndYmm) == kSavedXmmAndYmm;
    if (!ymmSaved) return features;
    features |= FlagIf(leaf1->ecx, 28, kAVX);
    // AVX2 depends on the AVX flag just computed, so leaf 7 alone cannot switch it on.
    if (leaf7 && (features & kAVX)) features |= FlagIf(leaf7->ebx, 5, kAVX2);
    return features;
}

bool CPUInfo::HasFeature(uint64_t mask) {
    static std::once_flag logged;
    // Log must not call HasFeature, directly or through a helper: that would enter call_once again
    // on the same flag while it is still running. FeatureText reads features() for this reason.
    std::call_once(logged, [] { Log(); });
    return (features() & mask) != 0;
}

int CPUInfo::architecture() { return DetectedOnce().architecture; }

uint64_t CPUInfo::features() { return DetectedOnce().features; }

void CPUInfo::Log() {
    const auto& log = CpuLog();
    if (!log->IsEnabled(LogLevel::Info)) return;
    unsigned logicalCores = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the number is unknown; the physical count then stands in
    // for it.
    if (logicalCores == 0) {
        VOPA_LOG_ERROR(log, "Could not get number of logical cores");
        logicalCores = CoreCount();
    }
    VOPA_LOG_INFO(log, "{} P-Cores:{} L-Cores:{} {}{}{}{}{}{}{}", ArchitectureText(architecture()), CoreCount(),
                  logicalCores, FeatureText(kSSE2, "SSE2 "), FeatureText(kSSE3, "SSE3 "), FeatureText(kAVX2, "AVX2 "),
                  FeatureText(kNEON, "NEON "), FeatureText(kSVE, "SVE "), FeatureText(kSVE2, "SVE2 "),
                  FeatureText(kI8MM, "I8MM "));
}

int CPUInfo::CountPhysicalCores() {
    const int cores = platform::CountPhysicalCores();
    if (cores > 0) return cores;
    VOPA_LOG_ERROR(CpuLog(), "Could not read the processor topology from {}", platform::kCpuTopologyRoot);
    // This can still be 0, so callers that need a usable number go through CoreCount.
    return static_cast<int>(std::thread::hardware_concurrency());
}

unsigned CPUInfo::CoreCount() {
    if (const unsigned cached = cachedCoreCount.load()) return cached;
    unsigned count = static_cast<unsigned>(CountPhysicalCores());
    if (count == 0) {
        // The fallback is cached like a real count, so later calls return 2 without trying the
        // detection again.
        count = 2;
        VOPA_LOG_ERROR(CpuLog(), "Could not get cpu core count, defaulting to: {}", count);
    }
    cachedCoreCount.store(count);
    return count;
}

}  // namespace vopa
