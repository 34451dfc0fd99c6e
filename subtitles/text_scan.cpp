#include "subtitles/text_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "subtitles/scans_avx2.h"
#include "subtitles/utf8_blocks.h"

#if SUBTITLES_SSE2
#include <emmintrin.h>
#endif

namespace subtitles {

namespace {

// The word that holds these bytes, in their order in memory.
template <class Word, std::size_t N>
constexpr Word WordOf(const char (&bytes)[N]) {
    static_assert(N == sizeof(Word) + 1);
    std::array<char, sizeof(Word)> array{};
    std::copy(bytes, bytes + sizeof(Word), array.begin());
    return std::bit_cast<Word>(array);
}

template <class Word>
Word Load(const char* p) {
    Word word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Whether every byte of x is below ten. Adding 0x76 sets a byte's top bit from
// ten on; a byte that carries into the next has its own top bit set already.
template <class Word>
bool AllBelowTen(Word x) {
    const Word ones = static_cast<Word>(~Word{0}) / 0xFF;
    return ((x | (x + ones * 0x76)) & (ones * 0x80)) == 0;
}

}  // namespace

// Checked a word at a time: XOR with the pattern leaves digits 0..9 and the
// separators 0.
bool ReadCanonicalClock(const char* p, std::int64_t& ms) {
    constexpr auto kClock = WordOf<std::uint64_t>("00:00:00");
    constexpr auto kColons = WordOf<std::uint64_t>("\0\0\xFF\0\0\xFF\0\0");
    constexpr auto kFraction = WordOf<std::uint32_t>(",000");
    constexpr auto kComma = WordOf<std::uint32_t>("\xFD\0\0\0");  // ',' ^ '.' is 2
    const std::uint64_t clock = Load<std::uint64_t>(p) ^ kClock;
    const std::uint32_t fraction = Load<std::uint32_t>(p + 8) ^ kFraction;
    if (!AllBelowTen(clock) || (clock & kColons) != 0 || !AllBelowTen(fraction) ||
        (fraction & kComma) != 0) {
        return false;
    }
    const auto two = [&](int i) { return (p[i] - '0') * 10 + (p[i + 1] - '0'); };
    ms = ((two(0) * 60 + two(3)) * 60 + two(6)) * std::int64_t{1000} + (p[9] - '0') * 100 +
         (p[10] - '0') * 10 + (p[11] - '0');
    return true;
}

namespace {

// "hh:mm:ss,mmm" exactly, as nearly every SubRip and WebVTT file writes it.
bool ReadCanonicalClockTime(std::string_view s, std::size_t& at, std::int64_t& ms) {
    if (at > s.size() || s.size() - at < 12) return false;
    if (s.size() - at > 12 && IsDigit(s[at + 12])) return false;
    if (!ReadCanonicalClock(s.data() + at, ms)) return false;
    at += 12;
    return true;
}

}  // namespace

const char* FindLineEndBytewise(const char* p, const char* end) {
    while (p != end && *p != '\n' && *p != '\r') ++p;
    return p;
}

namespace {

// FindLineEnds without AVX2's blocks, written into window: a window returned
// and copied would be stored in halves and loaded whole, which the processor
// cannot forward.
void FindLineEndsNarrow(const char* p, const char* end, LineEndWindow& window) {
#if SUBTITLES_SSE2
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const auto ends = [&](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr));
    };
    const auto bits = [](__m128i marks) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(marks)));
    };
    // Four blocks a round, one test for all: most lines take two or three rounds.
    while (end - p >= 64) {
        const __m128i a = ends(p);
        const __m128i b = ends(p + 16);
        const __m128i c = ends(p + 32);
        const __m128i d = ends(p + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
            window = {p, p + 64, bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48};
            return;
        }
        p += 64;
    }
    for (; end - p >= 16; p += 16) {
        if (const std::uint64_t found = bits(ends(p))) {
            window = {p, p + 16, found};
            return;
        }
    }
#endif
    p = FindLineEndBytewise(p, end);
    window = p == end ? LineEndWindow{end, end, 0} : LineEndWindow{p, p + 1, 1};
}

// The search of both: AVX2's blocks where `wide`, into window. Most lines take
// the AVX2 way and no other.
void FindLineEndsInto(const char* p, const char* end, bool wide, LineEndWindow& window) {
#if SUBTITLES_AVX2
    if (wide) {
        p = avx2::FindLineEndBlocks(p, end, window.bits);
        if (window.bits != 0) {
            window.base = p;
            window.limit = p + 64;
            return;
        }
    }
#else
    (void)wide;
#endif
    FindLineEndsNarrow(p, end, window);
}

}  // namespace

LineEndWindow FindLineEnds(const char* p, const char* end) {
    LineEndWindow window;
    FindLineEndsInto(p, end, ActiveAsciiBlocks() == AsciiBlocks::Avx2, window);
    return window;
}

LineReader::LineReader(std::string_view text)
    : text_(text), wideBlocks_(ActiveAsciiBlocks() == AsciiBlocks::Avx2) {}

void LineReader::FindEndsAfter(const char* begin) {
    FindLineEndsInto(std::max(begin, window_.limit), text_.data() + text_.size(), wideBlocks_,
                     window_);
}

std::int64_t ReadFractionMs(std::string_view s, std::size_t& pos) {
    // Milliseconds are the first three digits, "5" meaning 500; later ones are cut.
    std::int64_t fraction = 0;
    // Integer division takes scale through 100, 10, 1 and then 0, so further digits add nothing
    // however many there are.
    std::int64_t scale = 100;
    while (pos < s.size() && IsDigit(s[pos])) {
        fraction += (s[pos] - '0') * scale;
        scale /= 10;
        ++pos;
    }
    return fraction;
}

bool ReadClockTime(std::string_view s, std::size_t& at, std::int64_t& ms) {
    if (ReadCanonicalClockTime(s, at, ms)) return true;
    std::size_t pos = at;
    std::int64_t fields[3] = {0, 0, 0};
    int count = 0;
    while (count < 3) {
        if (!ReadDigits(s, pos, fields[count])) return false;
        ++count;
        // A colon is taken only when a digit follows, so "1:02: x" reads as 62 seconds and stops
        // before the second colon.
        if (count == 3 || pos + 1 >= s.size() || s[pos] != ':' || !IsDigit(s[pos + 1])) break;
        ++pos;
    }
    // A lone number is not a time; at least minutes and seconds are needed.
    if (count < 2) return false;
    std::int64_t fraction = 0;
    if (pos + 1 < s.size() && (s[pos] == ',' || s[pos] == '.') && IsDigit(s[pos + 1])) {
        ++pos;
        fraction = ReadFractionMs(s, pos);
    }
    // Absurd fields are clamped so the sum cannot overflow.
    constexpr std::int64_t kMaxField = 10'000'000;
    // Fields are counted from the right, so "1:02" is one minute and two seconds. At the clamp the
    // total is about 3.7e13 ms, far inside 64 bits.
    const std::int64_t hours = count == 3 ? std::min(fields[0], kMaxField) : 0;
    const std::int64_t minutes = std::min(fields[count - 2], kMaxField);
    const std::int64_t seconds = std::min(fields[count - 1], kMaxField);
    ms = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction;
    at = pos;
    return true;
}

bool ParseInteger(std::string_view s, std::int64_t& value) {
    s = Trim(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::size_t pos = 0;
    std::int64_t v = 0;
    // Anything after the digits fails the whole string, as does a second sign or a space after the
    // sign.
    if (!ReadDigits(s, pos, v) || pos != s.size()) return false;
    value = negative ? -v : v;
    return true;
}

bool ParseNumber(std::string_view s, double& value) {
    s = Trim(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::size_t pos = 0;
    double v = 0;
    // Requires a digit on at least one side of the point: "5." and ".5" pass, "." does not.
    bool any = false;
    while (pos < s.size() && IsDigit(s[pos])) {
        v = v * 10 + (s[pos++] - '0');
        any = true;
    }
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        double scale = 0.1;
        while (pos < s.size() && IsDigit(s[pos])) {
            v += (s[pos++] - '0') * scale;
            scale /= 10;
            any = true;
        }
    }
    // The limit applies before the sign, so it bounds both directions, and it also rejects the
    // infinity that a very long run of digits would produce.
    if (!any || pos != s.size() || v > 1e12) return false;
    value = negative ? -v : v;
    return true;
}

}  // namespace subtitles
