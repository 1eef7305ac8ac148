#include "platform/cpu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/scoped_temp_dir.h"

namespace vopa::platform {
namespace {

using testing::ScopedTempDir;

// A processor entry as the kernel describes it under /sys/devices/system/cpu.
void AddProcessor(const ScopedTempDir& root, int cpu, int package, int core) {
    const std::string topology = root.Child("cpu" + std::to_string(cpu)) + "/topology";
    std::filesystem::create_directories(topology);
    std::ofstream(topology + "/physical_package_id") << package << "\n";
    std::ofstream(topology + "/core_id") << core << "\n";
}

TEST(CountPhysicalCoresTest, CountsDistinctCoresAcrossPackagesAndSiblings) {
    ScopedTempDir root;
    // Two packages whose core ids repeat, each core with two hardware threads.
    int cpu = 0;
    for (int package = 0; package < 2; ++package) {
        for (int core = 0; core < 3; ++core) {
            AddProcessor(root, cpu++, package, core);
            AddProcessor(root, cpu++, package, core);
        }
    }
    // Entries that are not processors, and an offline processor without topology.
    std::filesystem::create_directories(root.Child("cpufreq"));
    std::filesystem::create_directories(root.Child("cpu99"));
    root.WriteFile("online", "0-11\n");
    EXPECT_EQ(CountPhysicalCores(root.path()), 6);
}

TEST(CountPhysicalCoresTest, GivesZeroWhenNothingCanBeRead) {
    ScopedTempDir root;
    EXPECT_EQ(CountPhysicalCores(root.path()), 0);
    EXPECT_EQ(CountPhysicalCores(root.Child("missing")), 0);
}

TEST(CountPhysicalCoresTest, ThisMachineHasAtLeastOne) { EXPECT_GE(CountPhysicalCores(), 1); }

#if defined(__x86_64__)
TEST(CpuidTest, EveryX86_64ProcessorHasSse2) {
    const auto leaf1 = Cpuid(1, 0);
    ASSERT_TRUE(leaf1.has_value());
    EXPECT_TRUE(leaf1->edx & (1u << 26));
    EXPECT_FALSE(Cpuid(0x7fffffff, 0).has_value());
}

TEST(CpuidTest, Xcr0IsReadWhereTheOsEnabledXsaveAndSavesX87AndXmm) {
    const bool osXsave = Cpuid(1, 0)->ecx & (1u << 27);
    const std::optional<uint64_t> xcr0 = ReadXcr0();
    ASSERT_EQ(xcr0.has_value(), osXsave);
    // Linux saves the x87 and XMM state wherever it enables XSAVE.
    if (xcr0) EXPECT_EQ(*xcr0 & 0x3, 0x3u);
}
#endif

}  // namespace
}  // namespace vopa::platform
