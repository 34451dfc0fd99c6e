// Small scanning helpers the parsers share: lines, trimming, numbers.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace subtitles {

// The stretch of text [base, limit) a search for line ends stopped in, with
// every CR and LF in it as bits (bit i for base[i]), so that the lines after
// the first one found there cost no search.
struct LineEndWindow {
    const char* base = nullptr;
    const char* limit = nullptr;
    std::uint64_t bits = 0;
};
// The window of the first CR or LF in [p, end), found in one pass for both,
// sixteen bytes at a time where the build has SSE2; no bits, and the limit end,
// when there is none.
LineEndWindow FindLineEnds(const char* p, const char* end);
// The first CR or LF in [p, end), or end, a byte at a time: what the block
// search is held to.
const char* FindLineEndBytewise(const char* p, const char* end);

// How a line ends.
enum LineEnd : unsigned { kNoEnd = 0, kLf = 1, kCrLf = 2, kCr = 4 };

// Splits text into lines ending in CRLF, LF or a lone CR, counting them from 1.
// The blocks it searches in are those active when it is made.
class LineReader {
  public:
    explicit LineReader(std::string_view text);

    bool Next(std::string_view& line) {
        LineEnd end;
        return Next(line, end);
    }

    // The same, with how the line ends.
    bool Next(std::string_view& line, LineEnd& end) {
        if (pos_ >= text_.size()) return false;
        const char* const begin = text_.data() + pos_;
        const char* const last = text_.data() + text_.size();
        // The line ends at the first CR or LF; a CR takes the LF after it along.
        // The ends the last search saw past the lines already taken come first.
        const auto passed = static_cast<std::size_t>(begin - window_.base);
        window_.bits &= passed < 64 ? ~std::uint64_t{0} << passed : 0;
        if (window_.bits == 0) FindEndsAfter(begin);
        const char* stop = window_.bits != 0 ? window_.base + std::countr_zero(window_.bits) : last;
        line = std::string_view(begin, static_cast<std::size_t>(stop - begin));
        if (stop == last) {
            end = kNoEnd;
        } else if (*stop++ == '\n') {
            end = kLf;
        } else if (stop != last && *stop == '\n') {
            end = kCrLf;
            ++stop;
        } else {
            end = kCr;
        }
        pos_ = static_cast<std::size_t>(stop - text_.data());
        ++number_;
        return true;
    }

    // Looks at the next line without taking it.
    bool Peek(std::string_view& line) const {
        LineReader copy = *this;
        return copy.Next(line);
    }

    int number() const { return number_; }

  private:
    // The next window with a line end, searched from begin or from where the
    // last one ended, whichever is later.
    void FindEndsAfter(const char* begin);

    std::string_view text_;
    std::size_t pos_ = 0;
    LineEndWindow window_{text_.data(), text_.data(), 0};
    int number_ = 0;
    bool wideBlocks_ = false;  // AVX2's
};

// The first c at or after pos. The answer is kept and reused while pos stays
// between the position it was searched from and the c it found, so a scan that
// asks at every '<' or '{' of a long text without the closing character stays
// linear.
class NextOf {
  public:
    NextOf(std::string_view text, char c) : text_(text), c_(c) {}

    std::size_t From(std::size_t pos) {
        if (!known_ || pos < from_ || pos > next_) {
            next_ = text_.find(c_, pos);
            from_ = pos;
            known_ = true;
        }
        return next_;
    }

  private:
    std::string_view text_;
    char c_;
    bool known_ = false;
    std::size_t from_ = 0;
    std::size_t next_ = 0;  // npos when there is none after from_
};

// Drops a UTF-8 byte-order mark at the start of text (parsers may be given
// text the decoder did not see).
inline void SkipUtf8Bom(std::string_view& text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
}

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

inline bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Reads decimal digits at s[pos]; false when there are none. Saturates instead of
// overflowing.
inline bool ReadDigits(std::string_view s, std::size_t& pos, std::int64_t& value,
                       std::size_t* count = nullptr) {
    const std::size_t begin = pos;
    std::int64_t v = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        if (v < 100000000000000) v = v * 10 + (s[pos] - '0');
        ++pos;
    }
    if (count) *count = pos - begin;
    if (pos == begin) return false;
    value = v;
    return true;
}

// The digits of a fraction of a second at s[pos] (after its ',' or '.'), as
// milliseconds: "5" is 500, "1234" is 123. Advances pos past every digit.
std::int64_t ReadFractionMs(std::string_view s, std::size_t& pos);

// A clock time at s[pos]: [h:]m:s with fields of any width, then optionally a
// fraction of a second after ',' or '.' ("1:02:03,5" is 3723500 ms). Advances
// pos past it; false (pos unchanged) when there is none.
bool ReadClockTime(std::string_view s, std::size_t& pos, std::int64_t& ms);
// "hh:mm:ss,mmm" (or '.') in the twelve bytes at p, which must be there to
// read: the form nearly every SubRip and WebVTT file writes, a word at a time.
bool ReadCanonicalClock(const char* p, std::int64_t& ms);

// A decimal number with optional sign and fraction ("12", "-3.5"); the whole of s.
bool ParseNumber(std::string_view s, double& value);
// A whole integer with optional sign; the whole of s.
bool ParseInteger(std::string_view s, std::int64_t& value);

}  // namespace subtitles
