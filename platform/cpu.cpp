/*
 * Asks the processor about itself through CPUID and XGETBV, and counts physical cores from the
 * kernel's topology files. The register reads depend on each other: ReadXcr0 first goes through
 * Cpuid to learn whether XGETBV may run at all. What cannot be read comes back as an empty
 * optional, or as 0 for the core count.
 */
#include "platform/cpu.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cctype>
#include <fstream>
#include <set>
#include <utility>

#include "platform/directory_reader.h"

namespace vopa::platform {
namespace {

// Accepts "cpu0" or "cpu12", but neither a bare "cpu" nor "cpufreq".
bool IsProcessorEntry(const std::string& name) {
    if (name.size() <= 3 || name.compare(0, 3, "cpu") != 0) return false;
    for (size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

std::optional<long> ReadNumber(const std::string& path) {
    std::ifstream file(path);
    long value = 0;
    if (!(file >> value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<CpuidRegisters> Cpuid(uint32_t leaf, uint32_t subleaf) {
#if defined(__x86_64__)
    CpuidRegisters registers;
    if (!__get_cpuid_count(leaf, subleaf, &registers.eax, &registers.ebx, &registers.ecx, &registers.edx)) {
        return std::nullopt;
    }
    return registers;
#else
    (void)leaf;
    (void)subleaf;
    return std::nullopt;
#endif
}

std::optional<uint64_t> ReadXcr0() {
#if defined(__x86_64__)
    constexpr uint32_t kOsXsave = 1u << 27;
    const std::optional<CpuidRegisters> leaf1 = Cpuid(1, 0);
    // Without this bit XGETBV raises an invalid-opcode fault, so the check must stay ahead of it.
    if (!leaf1 || !(leaf1->ecx & kOsXsave)) return std::nullopt;
    uint32_t low = 0;
    uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
#else
    return std::nullopt;
#endif
}

int CountPhysicalCores(const std::string& root) {
    auto reader = DirectoryReader::Open(root);
    if (!reader) return 0;
    // Hardware threads of one core give the same pair and collapse. The package is part of the key
    // because core ids repeat between packages.
    std::set<std::pair<long, long>> cores;
    while (auto name = reader->NextName()) {
        if (!IsProcessorEntry(*name)) continue;
        // Offline processors have no topology.
        const std::string topology = root + "/" + *name + "/topology/";
        const auto package = ReadNumber(topology + "physical_package_id");
        const auto core = ReadNumber(topology + "core_id");
        if (package && core) cores.emplace(*package, *core);
    }
    return static_cast<int>(cores.size());
}

}  // namespace vopa::platform
