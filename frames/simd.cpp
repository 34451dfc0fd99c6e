/*
 * Detects once the widest level that build and processor share, and keeps the level in use apart,
 * in an atomic that starts there and never exceeds it.
 */
#include "frames/simd.h"

#include <algorithm>
#include <atomic>

#include "processor/avx2_support.h"

namespace frames {
namespace {

SimdLevel Detect() {
    if (!FRAMES_SSE2) return SimdLevel::Portable;
    // With FRAMES_AVX2 at 0 the processor is never asked.
    if (FRAMES_AVX2 && processor::RunsAvx2()) return SimdLevel::Avx2;
    return SimdLevel::Sse2;
}

// Found at the first use, so that kernels running from other files' static
// initialisers see it too.
std::atomic<SimdLevel>& Active() {
    static std::atomic<SimdLevel> level{SupportedSimdLevel()};
    return level;
}

}  // namespace

const char* NameOf(SimdLevel level) {
    switch (level) {
        case SimdLevel::Portable:
            return "portable";
        case SimdLevel::Sse2:
            return "SSE2";
        case SimdLevel::Avx2:
            return "AVX2";
    }
    return "?";
}

SimdLevel SupportedSimdLevel() {
    static const SimdLevel supported = Detect();
    return supported;
}

SimdLevel ActiveSimdLevel() { return Active().load(std::memory_order_relaxed); }

SimdLevel UseSimdLevel(SimdLevel level) {
    // The enumerators' order makes this a cap: Avx2 asked for where Sse2 is supported gives Sse2.
    const SimdLevel used = std::min(level, SupportedSimdLevel());
    // Relaxed order is enough, as the level publishes no other data.
    Active().store(used, std::memory_order_relaxed);
    return used;
}

}  // namespace frames
