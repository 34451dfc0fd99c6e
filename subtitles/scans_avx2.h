// The AVX2 loops of the scans over whole files (scans_avx2.cpp): built with AVX2
// enabled for that file only, and called only where the processor runs it.
#pragma once

#include <cstddef>

namespace subtitles::avx2 {

// From at, a sequence's first byte, the end of the 64-byte blocks of
// bytes[0, size) that are valid UTF-8 as far as they go (the last sequence may
// run on past them).
std::size_t WholeUtf8Blocks(const unsigned char* bytes, std::size_t at, std::size_t size);

}  // namespace subtitles::avx2
