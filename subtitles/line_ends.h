// The line-end bytes of a text found 64 at a time, for line splitters that
// keep them as bits: SSE2 where the build has it, 64-bit words elsewhere, as
// utf8_blocks.h chooses (and tests switch).
#pragma once

#include <cstddef>
#include <cstdint>

namespace subtitles {

// The CR and LF bytes of text[0, size), size at most 64, as the bits of their
// places, text[0] the lowest.
std::uint64_t LineEndBits(const char* text, std::size_t size);

}  // namespace subtitles
