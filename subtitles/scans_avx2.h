// The AVX2 loops of the scans over whole files (scans_avx2.cpp): built with AVX2
// enabled for that file only, and called only where the processor runs it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace subtitles::avx2 {

// From at, a sequence's first byte, the end of the 64-byte blocks of
// bytes[0, size) that are valid UTF-8 as far as they go (the last sequence may
// run on past them); nul is set where those blocks hold a NUL.
std::size_t WholeUtf8Blocks(const unsigned char* bytes, std::size_t at, std::size_t size,
                            bool& nul);

// From p, 64 bytes at a time: the first block with a CR or LF, bits getting
// them (bit i for block[i]), or where fewer than 64 bytes are left, bits 0.
const char* FindLineEndBlocks(const char* p, const char* end, std::uint64_t& bits);

// The first byte of text[0, size) that is a stop, or size; size is 32 at least,
// spreads are StopBytes::Spreads() and count is StopBytes::count().
std::size_t FindStop(const char* text, std::size_t size, const std::uint64_t* spreads, int count);

// The stray controls (binary_text.h) of text's whole 64-byte blocks, the first
// size / 64 * 64 bytes.
std::size_t CountStrayControls(const char* text, std::size_t size);

}  // namespace subtitles::avx2
