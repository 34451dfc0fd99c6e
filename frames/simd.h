// The one switch of the vector kernels. Each kernel has a portable loop (the
// reference the others must match byte for byte), an SSE2 path (every x86-64
// processor) and, where it pays, an AVX2 path. The widest path the processor
// runs is found once, from its CPUID flags, and used unless a test or a
// benchmark asks for another.
//
// FRAMES_SSE2 says whether the vector paths are built at all: every x86-64
// target (and 32-bit x86 built for SSE2); with it, this header brings the SSE2
// intrinsics. Defining FRAMES_SSE2=0 builds the portable loops only, as a
// target without SSE2 would. A vector loop takes its SSE2 path where
// FRAMES_SSE2 and ActiveSimdLevel() >= SimdLevel::Sse2, so that tests can run
// its portable loop too.
#pragma once

#ifndef FRAMES_SSE2
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define FRAMES_SSE2 1
#else
#define FRAMES_SSE2 0
#endif
#endif

#if FRAMES_SSE2
#include <emmintrin.h>
#endif

// FRAMES_AVX2: the build compiles the AVX2 files with AVX2 enabled (set by
// CMakeLists.txt where the compiler targets x86).
#ifndef FRAMES_AVX2
#define FRAMES_AVX2 0
#endif

namespace frames {

// Ordered: each level's processors run the levels below it.
enum class SimdLevel {
    Portable,
    Sse2,
    Avx2,
};

const char* NameOf(SimdLevel level);

// The widest level both this build and this processor run.
SimdLevel SupportedSimdLevel();

// The level the kernels use now: SupportedSimdLevel() unless UseSimdLevel
// chose a narrower one.
SimdLevel ActiveSimdLevel();

// Makes the kernels use `level`, or the supported level where that is
// narrower, and returns the level now in use. Tests and benchmarks call it to
// run every path on one machine.
SimdLevel UseSimdLevel(SimdLevel level);

}  // namespace frames
