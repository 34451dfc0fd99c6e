// The SIMD switch: what it detects and how tests and benchmarks choose a path.
#include "frames/simd.h"

#include <gtest/gtest.h>

#include "tests/native/frames/simd_levels.h"

namespace {

using frames::SimdLevel;

TEST(SimdLevel, DetectsWhatTheProcessorRuns) {
#if !FRAMES_SSE2
    EXPECT_EQ(frames::SupportedSimdLevel(), SimdLevel::Portable);
#elif FRAMES_AVX2 && (defined(__GNUC__) || defined(__clang__))
    // The compiler's own reading of CPUID and XCR0, for comparison.
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2");
    EXPECT_EQ(frames::SupportedSimdLevel(), avx2 ? SimdLevel::Avx2 : SimdLevel::Sse2);
#else
    EXPECT_GE(frames::SupportedSimdLevel(), SimdLevel::Sse2);
#endif
    EXPECT_EQ(frames::ActiveSimdLevel(), frames::SupportedSimdLevel());
}

TEST(SimdLevel, ChosenLevelsAreCappedAtTheSupportedOne) {
    const SimdLevel supported = frames::SupportedSimdLevel();
    for (const SimdLevel asked : {SimdLevel::Portable, SimdLevel::Sse2, SimdLevel::Avx2}) {
        SCOPED_TRACE(frames::NameOf(asked));
        frames::test_support::ScopedSimdLevel level(asked);
        const SimdLevel expected = asked < supported ? asked : supported;
        EXPECT_EQ(level.used(), expected);
        EXPECT_EQ(frames::ActiveSimdLevel(), expected);
    }
    EXPECT_EQ(frames::ActiveSimdLevel(), supported);
}

}  // namespace
