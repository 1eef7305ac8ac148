/*
 * Covers the core count, the decoding of CPUID registers and the log line. X86Features takes its
 * registers as arguments, so the AVX rules are tested with made-up values on any machine. The
 * tests that depend on the real processor are built for x86-64 only, and they compare against what
 * the machine itself reports where results vary.
 */
#include "base/system/cpu_info.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "base/logging/log_level.h"
#include "base/testing/instance_capture.h"

namespace vopa {
namespace {

TEST(CPUInfoTest, CoreCountIsCachedAndNeverZero) {
    const unsigned cores = CPUInfo::CoreCount();
    EXPECT_GE(cores, 1u);
    EXPECT_EQ(CPUInfo::CoreCount(), cores);
    // 0 would mean that the logical count is unknown, which leaves nothing to compare with.
    if (std::thread::hardware_concurrency() > 0) {
        EXPECT_LE(cores, std::thread::hardware_concurrency());
    }
}

TEST(CPUInfoTest, AvxCountsOnlyWhereTheOsSavesTheYmmRegisters) {
    using platform::CpuidRegisters;
    // SSE2 and AVX with OSXSAVE in leaf 1; AVX2 in leaf 7.
    const CpuidRegisters leaf1{.ecx = (1u << 28) | (1u << 27), .edx = 1u << 26};
    const CpuidRegisters leaf7{.ebx = 1u << 5};
    const uint64_t avx = CPUInfo::kAVX | CPUInfo::kAVX2;
    struct Case {
        const char* label;
        std::optional<uint64_t> xcr0;
        uint64_t features;
    };
    // Only 0x7 contains both bits of the 0x6 mask; 0x3 leaves 0x2 and 0x5 leaves 0x4. In each
    // failing case SSE2 must survive while AVX and AVX2 both go.
    for (const Case& c : {Case{"x87, XMM and YMM saved", 0x7, CPUInfo::kSSE2 | avx},
                          Case{"no XSAVE enabled by the OS", std::nullopt, CPUInfo::kSSE2},
                          Case{"XMM saved but not YMM", 0x3, CPUInfo::kSSE2},
                          Case{"YMM without XMM", 0x5, CPUInfo::kSSE2}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CPUInfo::X86Features(leaf1, leaf7, c.xcr0), c.features);
    }
    // Leaf 1 lacks the AVX bit here, so the AVX2 bit in leaf 7 is ignored although the YMM
    // registers are saved.
    EXPECT_EQ(CPUInfo::X86Features(CpuidRegisters{.edx = 1u << 26}, leaf7, 0x7), CPUInfo::kSSE2) << "AVX2 needs AVX";
    // Without leaf 7 only AVX2 is lost, whereas without leaf 1 nothing is reported.
    EXPECT_EQ(CPUInfo::X86Features(leaf1, std::nullopt, 0x7), CPUInfo::kSSE2 | CPUInfo::kAVX);
    EXPECT_EQ(CPUInfo::X86Features(std::nullopt, leaf7, 0x7), 0u);
}

#if defined(__x86_64__)
TEST(CPUInfoTest, DetectsAnX86_64ProcessorWithItsBaseline) {
    EXPECT_EQ(CPUInfo::architecture(), CPUInfo::kX86_64);
    // HasFeature accepts any bit of the mask, so this passes with either flag, while the negative
    // check below holds only if all four flags are absent.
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
    // SSE2 belongs to the x86-64 baseline and is the first feature written, so it can be part of
    // the fixed start.
    const std::string expectedStart = "x86_64 P-Cores:" + std::to_string(CPUInfo::CoreCount()) +
                                      " L-Cores:" + std::to_string(std::thread::hardware_concurrency()) + " SSE2 ";
    EXPECT_TRUE(entries[0].text.starts_with(expectedStart)) << entries[0].text;
    // Compares two booleans, so the test holds on processors with and without AVX2.
    EXPECT_EQ(entries[0].text.find("AVX2 ") != std::string::npos, CPUInfo::HasFeature(CPUInfo::kAVX2));
    EXPECT_EQ(entries[0].text.find("NEON"), std::string::npos);
}
#endif

}  // namespace
}  // namespace vopa
