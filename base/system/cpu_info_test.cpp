#include "base/system/cpu_info.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/logging/log_level.h"
#include "base/testing/instance_capture.h"

namespace vopa {
namespace {

TEST(CPUInfoTest, CoreCountIsCachedAndNeverZero) {
    const unsigned cores = CPUInfo::CoreCount();
    EXPECT_GE(cores, 1u);
    EXPECT_EQ(CPUInfo::CoreCount(), cores);
    if (std::thread::hardware_concurrency() > 0) {
        EXPECT_LE(cores, std::thread::hardware_concurrency());
    }
}

#if defined(__x86_64__)
TEST(CPUInfoTest, DetectsAnX86_64ProcessorWithItsBaseline) {
    EXPECT_EQ(CPUInfo::architecture(), CPUInfo::kX86_64);
    EXPECT_TRUE(CPUInfo::HasFeature(CPUInfo::kSSE | CPUInfo::kSSE2));
    EXPECT_FALSE(CPUInfo::HasFeature(CPUInfo::kNEON | CPUInfo::kSVE | CPUInfo::kSVE2 | CPUInfo::kI8MM));
    // AVX2 needs AVX.
    if (CPUInfo::HasFeature(CPUInfo::kAVX2)) {
        EXPECT_TRUE(CPUInfo::HasFeature(CPUInfo::kAVX));
    }
}

TEST(CPUInfoTest, LogsArchitectureCoresAndNotableFeatures) {
    // Detection logs on its own first use; keep that out of the capture.
    CPUInfo::HasFeature(CPUInfo::kSSE);
    const testing::InstanceCapture capture;
    CPUInfo::Log();
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].component, "CPUInfo");
    EXPECT_EQ(entries[0].level, LogLevel::Info);
    const std::string expectedStart = "x86_64 P-Cores:" + std::to_string(CPUInfo::CoreCount()) +
                                      " L-Cores:" + std::to_string(std::thread::hardware_concurrency()) + " SSE2 ";
    EXPECT_TRUE(entries[0].text.starts_with(expectedStart)) << entries[0].text;
    EXPECT_EQ(entries[0].text.find("AVX2 ") != std::string::npos, CPUInfo::HasFeature(CPUInfo::kAVX2));
    EXPECT_EQ(entries[0].text.find("NEON"), std::string::npos);
}
#endif

}  // namespace
}  // namespace vopa
