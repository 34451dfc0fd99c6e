// UTF-8 checked, searched and widened to UTF-16 with its ASCII stretches taken a
// block at a time: sixteen bytes with SSE2 where the build has it, eight in a plain
// 64-bit word elsewhere, and for the scans of whole files 32 with AVX2 where the
// processor has it. All are built on x86 so that tests hold them to each other.
// The decoder's UTF-8 check (utf8_check.cpp), the parsers' search for their next
// markup byte and evaluation's widening run on these blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#ifndef SUBTITLES_SSE2
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define SUBTITLES_SSE2 1
#else
#define SUBTITLES_SSE2 0
#endif
#endif

// SUBTITLES_AVX2: the build compiles the *_avx2.cpp files with AVX2 enabled (set
// by CMakeLists.txt where the compiler targets x86); their loops run only where
// the processor has it.
#ifndef SUBTITLES_AVX2
#define SUBTITLES_AVX2 0
#endif

namespace subtitles {

// Each kind has the ones before it: AVX2 code falls back to SSE2 for the short
// searches where its wider blocks would not pay.
enum class AsciiBlocks { Word, Sse2, Avx2 };

// The widest blocks this build and this processor have.
AsciiBlocks SupportedAsciiBlocks();
// Makes the loops below use `blocks` (or the supported ones where that is
// narrower) and returns what they use now; for tests and benchmarks.
AsciiBlocks UseAsciiBlocks(AsciiBlocks blocks);
// The blocks the loops use now.
AsciiBlocks ActiveAsciiBlocks();

// Up to four ASCII bytes a conversion stops at.
class StopBytes {
  public:
    constexpr StopBytes() = default;
    // The bytes are below 0x80; past the fourth they are ignored.
    explicit constexpr StopBytes(std::string_view bytes) {
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (count_ == 4 || byte >= 0x80) continue;
            bytes_[count_++] = c;
            bits_[byte >> 6] |= std::uint64_t{1} << (byte & 63);
        }
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(bytes_[i < count_ ? i : 0]);
            spread_[i] = 0x0101010101010101ull * byte;
        }
    }
    int count() const { return count_; }
    char operator[](int i) const { return bytes_[i]; }
    bool Has(unsigned char byte) const {
        return byte < 0x80 && ((bits_[byte >> 6] >> (byte & 63)) & 1) != 0;
    }
    // Stop i in each byte of a word, the first stop again for slots not used:
    // made once, for the block searches.
    std::uint64_t Spread(int i) const { return spread_[i]; }
    const std::uint64_t* Spreads() const { return spread_; }

  private:
    char bytes_[4] = {0, 0, 0, 0};
    int count_ = 0;
    std::uint64_t bits_[2] = {0, 0};
    std::uint64_t spread_[4] = {0, 0, 0, 0};
};

// Widens text[0, size) to UTF-16 at out up to the first byte in stops;
// malformed sequences become U+FFFD. out has room for size units (no sequence
// gives more units than it has bytes); whole blocks are written, so units past
// the result may change. Returns the bytes taken; units gets the units written.
std::size_t WidenUtf8(const char* text, std::size_t size, char16_t* out, const StopBytes& stops,
                      std::size_t& units);

// The position of the first byte of text[0, size) in stops, or size.
std::size_t FindStop(const char* text, std::size_t size, const StopBytes& stops);

}  // namespace subtitles
