// Whether the processor runs AVX2: what the layers with AVX2 loops (frames/,
// subtitles/) ask once, at start, before they take those loops up. Header only,
// the C++ compiler's CPUID intrinsics and nothing else.
#pragma once

#if defined(_M_X64) || defined(_M_IX86) || defined(__x86_64__) || defined(__i386__)
#define PROCESSOR_X86 1
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#else
#define PROCESSOR_X86 0
#endif

namespace processor {

// AVX2 needs the processor's flag and the operating system saving the YMM
// registers on a context switch (OSXSAVE, then XCR0's SSE and AVX state bits).
inline bool RunsAvx2() {
#if PROCESSOR_X86
    constexpr unsigned kOsXsave = 1u << 27;  // CPUID 1, ECX
    constexpr unsigned kAvx = 1u << 28;      // CPUID 1, ECX
    constexpr unsigned kAvx2 = 1u << 5;      // CPUID 7.0, EBX
    constexpr unsigned long long kYmmState = 0x6;
#if defined(_MSC_VER)
    int r[4];
    __cpuid(r, 0);
    if (r[0] < 7) return false;
    __cpuid(r, 1);
    const auto ecx = static_cast<unsigned>(r[2]);
    if ((ecx & kOsXsave) == 0 || (ecx & kAvx) == 0) return false;
    if ((_xgetbv(0) & kYmmState) != kYmmState) return false;
    __cpuidex(r, 7, 0);
    return (static_cast<unsigned>(r[1]) & kAvx2) != 0;
#else
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & kOsXsave) == 0 || (ecx & kAvx) == 0) return false;
    // XGETBV by hand: its intrinsic needs the whole file built for XSAVE.
    unsigned xcrLow = 0, xcrHigh = 0;
    __asm__ volatile("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
    if ((xcrLow & kYmmState) != kYmmState) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & kAvx2) != 0;
#endif
#else
    return false;
#endif
}

}  // namespace processor
