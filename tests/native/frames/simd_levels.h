// Running a test at each SIMD level this machine has, so that every vector
// path is compared with the portable loop.
#pragma once

#include <string>
#include <vector>

#include "frames/simd.h"

namespace frames::test_support {

// Uses `level` while it lives, then the level that was in use before.
class ScopedSimdLevel {
  public:
    explicit ScopedSimdLevel(SimdLevel level) : previous_(ActiveSimdLevel()) {
        used_ = UseSimdLevel(level);
    }
    ~ScopedSimdLevel() { UseSimdLevel(previous_); }
    ScopedSimdLevel(const ScopedSimdLevel&) = delete;
    ScopedSimdLevel& operator=(const ScopedSimdLevel&) = delete;

    SimdLevel used() const { return used_; }

  private:
    SimdLevel previous_;
    SimdLevel used_;
};

// The vector levels this build and processor run, narrowest first.
inline std::vector<SimdLevel> VectorLevels() {
    std::vector<SimdLevel> levels;
    for (const SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2})
        if (level <= SupportedSimdLevel()) levels.push_back(level);
    return levels;
}

}  // namespace frames::test_support
