// Whether the kernels may use SSE2 intrinsics: every x86-64 target (and 32-bit
// x86 built for SSE2). Elsewhere the portable loops compute the same values;
// defining FRAMES_SSE2=0 selects them anywhere (the tests do, to cover them).
// Every vector kernel of the program takes its switch from here.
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
