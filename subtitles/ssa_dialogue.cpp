#include "subtitles/ssa_dialogue.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "subtitles/inlining.h"
#include "subtitles/ssa_values.h"
#include "subtitles/text_scan.h"
#include "subtitles/utf8_blocks.h"  // SUBTITLES_SSE2

#if SUBTITLES_SSE2
#include <emmintrin.h>
#endif

namespace subtitles::ssa {

namespace {

inline std::string_view StyleField(std::string_view f) {
    // Most names have nothing to drop.
    if (!f.empty() && f[0] > ' ' && f[0] != '*' && f.back() > ' ') return f;
    f = Trim(f);
    if (f.starts_with('*')) f.remove_prefix(1);  // v4's "*Default"
    return f;
}

// Bit i is set where p[i] is a comma, for i < min(n, 64): the fields before a
// line's text mostly fit in 64 bytes, so one pass finds all their commas.
std::uint64_t CommaBits(const char* p, std::size_t n) {
    n = std::min<std::size_t>(n, 64);
    std::uint64_t bits = 0;
    std::size_t i = 0;
#if SUBTITLES_SSE2
    const __m128i comma = _mm_set1_epi8(',');
    const auto block = [&](std::size_t at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma))));
    };
    if (n == 64) return block(0) | block(16) << 16 | block(32) << 32 | block(48) << 48;
    for (; i + 16 <= n; i += 16) bits |= block(i) << i;
#endif
    for (; i < n; ++i) bits |= static_cast<std::uint64_t>(p[i] == ',') << i;
    return bits;
}

// One to nine plain digits, as LeadingInteger reads them.
inline bool ReadPlainNumber(std::string_view f, int& value) {
    if (f.size() == 1 && IsDigit(f[0])) {  // most layers and margins
        value = f[0] - '0';
        return true;
    }
    if (f.empty() || f.size() > 9) return false;
    int v = 0;
    for (const char c : f) {
        if (!IsDigit(c)) return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// "MM:SS.CC" as eight bytes: the six digits and the two marks checked at once;
// adds its milliseconds to ms.
// Eight bytes at t as a word, byte i of it t[i].
inline std::uint64_t WordAt(const char* t) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, t, 8);
    } else {
        for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(t[i]);
    }
    return word;
}

// The milliseconds of "MM:SS.CC" as WordAt reads it, its digits known to be digits.
inline std::int64_t MinutesToCentiseconds(std::uint64_t word) {
    const std::uint64_t digits = word & 0x0F0F0F0F0F0F0F0Full;
    // Byte i becomes 10 * t[i] + t[i + 1]; bytes 0, 3 and 6 are the pairs.
    const std::uint64_t pairs = digits * 10 + (digits >> 8);
    // One product gathers minutes * 60000 + seconds * 1000 in bits 24 to 47:
    // the pairs are at most 99, so minutes * 1000 below stays under bit 24.
    const std::uint64_t ms = ((pairs & 0xFF0000FFull) * (60000ull << 24 | 1000)) >> 24 & 0xFFFFFF;
    return static_cast<std::int64_t>(ms + (pairs >> 48 & 0xFF) * 10);
}

inline bool AddMinutesToCentiseconds(const char* t, std::int64_t& ms) {
    // Bytes 2 and 5 of the word are the marks.
    const std::uint64_t word = WordAt(t);
    constexpr std::uint64_t kDigitBytes = 0xFFFF00FFFF00FFFFull;
    constexpr std::uint64_t kMarks = 0x00002E00003A0000ull;  // '.' and ':'
    constexpr std::uint64_t kHigh = 0xF0F0FFF0F0FFF0F0ull;
    // A digit is 0x30 to 0x39: its high half is 3, and still 3 after adding 6.
    if ((word & kHigh) != ((0x3030303030303030ull & kDigitBytes) | kMarks)) return false;
    if (((word + (0x0606060606060606ull & kDigitBytes)) & kHigh & kDigitBytes) !=
        (0x3030303030303030ull & kDigitBytes)) {
        return false;
    }
    ms += MinutesToCentiseconds(word);
    return true;
}

// "H:MM:SS.CC" with one to five hour digits, as ParseTime reads it.
inline bool ReadPlainTime(std::string_view f, std::int64_t& ms) {
    const std::size_t h = f.size() - 9;  // hour digits; huge when f is short
    if (h - 1 > 4) return false;
    std::int64_t hours = f[0] - '0';
    if (!IsDigit(f[0]) || !IsDigit(f[h - 1])) return false;
    if (h == 2) {  // most scripts have one or two
        hours = hours * 10 + (f[1] - '0');
    } else if (h > 2) {
        for (std::size_t i = 1; i < h; ++i) {
            if (!IsDigit(f[i])) return false;
            hours = hours * 10 + (f[i] - '0');
        }
    }
    if (f[h] != ':') return false;
    std::int64_t value = hours * 3600000;
    if (!AddMinutesToCentiseconds(f.data() + h + 1, value)) return false;
    ms = value;
    return true;
}

#if SUBTITLES_SSE2
// The two shapes of a line's first fields that nearly every script writes: a
// one-digit layer and both times with one hour digit, or both with two. In a
// shape 'd' is a digit; every other byte is itself.
constexpr char kOneDigitHours[] = "d,d:dd:dd.dd,d:dd:dd.dd,";
constexpr char kTwoDigitHours[] = "d,dd:dd:dd.dd,dd:dd:dd.dd,";

// The bounds of each of the first 32 bytes: '0' to '9' for a digit, the mark
// itself for a mark, anything past the shape.
struct StartShape {
    alignas(16) unsigned char low[32] = {};
    alignas(16) unsigned char high[32] = {};
};

constexpr StartShape ShapeOf(std::string_view shape) {
    StartShape s;
    for (std::size_t i = 0; i < 32; ++i) {
        const char c = i < shape.size() ? shape[i] : '\0';
        s.low[i] = c == 'd' ? '0' : static_cast<unsigned char>(c);
        s.high[i] = c == 'd' ? '9' : c == '\0' ? 0xFF : static_cast<unsigned char>(c);
    }
    return s;
}

constexpr StartShape kOneDigitShape = ShapeOf(kOneDigitHours);
constexpr StartShape kTwoDigitShape = ShapeOf(kTwoDigitHours);

// A line's first 64 bytes as four vectors, loaded once for the shape of its
// first fields and the commas of the fields after them.
struct LineStart {
    __m128i a, b, c, d;
};

inline LineStart LoadLineStart(const char* p) {
    const auto load = [&](int at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    };
    return {load(0), load(16), load(32), load(48)};
}

// Bit i is set where byte i of the 64 is a comma.
inline std::uint64_t CommaBits(const LineStart& start) {
    const __m128i comma = _mm_set1_epi8(',');
    const auto bits = [&](__m128i bytes) {
        return std::uint64_t{
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)))};
    };
    return bits(start.a) | bits(start.b) << 16 | bits(start.c) << 32 | bits(start.d) << 48;
}

// Whether the first 32 bytes are in `shape`: every byte held to its bounds at
// once, a saturated difference past either bound being above 0.
inline bool HasShape(const LineStart& start, const StartShape& shape) {
    const auto outside = [&](__m128i bytes, int at) {
        const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.low + at));
        const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.high + at));
        return _mm_or_si128(_mm_subs_epu8(bytes, high), _mm_subs_epu8(low, bytes));
    };
    const __m128i misses = _mm_or_si128(outside(start.a, 0), outside(start.b, 16));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(misses, _mm_setzero_si128())) == 0xFFFF;
}

// The layer and times of a line in one of the two shapes, checked in vectors
// and read at their places; returns where the Style field begins, or 0 for a
// line in neither shape.
inline std::size_t ReadShapedStart(const char* p, const LineStart& bytes, DialogueFields& out) {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::size_t styleBegin = 0;
    if (p[3] == ':') {
        if (!HasShape(bytes, kOneDigitShape)) return 0;
        start = std::int64_t{p[2] - '0'} * 3600000 + MinutesToCentiseconds(WordAt(p + 4));
        end = std::int64_t{p[13] - '0'} * 3600000 + MinutesToCentiseconds(WordAt(p + 15));
        styleBegin = 24;
    } else {
        if (!HasShape(bytes, kTwoDigitShape)) return 0;
        start = ((p[2] - '0') * 10 + (p[3] - '0')) * std::int64_t{3600000} +
                MinutesToCentiseconds(WordAt(p + 5));
        end = ((p[14] - '0') * 10 + (p[15] - '0')) * std::int64_t{3600000} +
              MinutesToCentiseconds(WordAt(p + 17));
        styleBegin = 26;
    }
    out.layer = p[0] - '0';
    out.startMs = start;
    out.endMs = end;
    return styleBegin;
}
#endif

// "d,d,d,," at t, the three one-digit margins and the empty Effect that most
// lines have, into out.
inline bool ReadOneDigitMargins(const char* t, DialogueFields& out) {
    // XOR with the form leaves its commas 0 and its digits below ten; byte 7,
    // the text's first, is not looked at.
    constexpr std::uint64_t kForm = 0x002C2C302C302C30ull;  // "0,0,0,,"
    constexpr std::uint64_t kCommaBytes = 0x00FFFF00FF00FF00ull;
    constexpr std::uint64_t kDigitTops = 0x0000008000800080ull;
    const std::uint64_t x = WordAt(t) ^ kForm;
    if ((x & kCommaBytes) != 0 || ((x | (x + 0x0000007600760076ull)) & kDigitTops) != 0) {
        return false;
    }
    out.marginL = static_cast<int>(x & 0xFF);
    out.marginR = static_cast<int>(x >> 16 & 0xFF);
    out.marginV = static_cast<int>(x >> 32 & 0xFF);
    return true;
}

// "dddd,dddd,dddd,," at t, the four-digit margins and empty Effect that older
// editors write, into out.
inline bool ReadFourDigitMargins(const char* t, DialogueFields& out) {
    // As for one digit, in two words: "dddd,ddd" and "d,dddd,,".
    const std::uint64_t x = WordAt(t) ^ 0x3030302C30303030ull;
    const std::uint64_t y = WordAt(t + 8) ^ 0x2C2C303030302C30ull;
    const bool marks = (x & 0x000000FF00000000ull) == 0 && (y & 0xFFFF00000000FF00ull) == 0;
    const bool digits = ((x | (x + 0x7676760076767676ull)) & 0x8080800080808080ull) == 0 &&
                        ((y | (y + 0x0000767676760076ull)) & 0x0000808080800080ull) == 0;
    if (!marks || !digits) return false;
    out.marginL = static_cast<int>(FourDigitValue(x));
    out.marginR = static_cast<int>(FourDigitValue(x >> 40 | y << 24));
    out.marginV = static_cast<int>(FourDigitValue(y >> 16));
    return true;
}

// Style, Name, MarginL, MarginR, MarginV, Effect and Text, from `from`, the
// byte after the comma that ends End. Bit i of commas is a comma at base + i,
// from `from` on. Four-digit margins are read at once, others one by one.
SUBTITLES_NOINLINE bool ReadFieldsInGeneral(std::string_view value, std::size_t from,
                                            std::uint64_t commas, std::size_t base,
                                            DialogueFields& out) {
    const char* const p = value.data();
    // The next comma's place; base + 64 once there are none, which the checks
    // below catch before any field is read.
    const auto next = [&] {
        const auto at = base + static_cast<std::size_t>(std::countr_zero(commas));
        commas &= commas - 1;
        return at;
    };
    const std::size_t styleEnd = next();
    const std::size_t nameEnd = next();  // Name is not read
    if (nameEnd - base < 64 && nameEnd + 17 <= value.size() &&
        ReadFourDigitMargins(p + nameEnd + 1, out)) {
        out.style = StyleField(std::string_view(p + from, styleEnd - from));
        out.text = std::string_view(p + nameEnd + 17, value.size() - (nameEnd + 17));
        return true;
    }
    const std::size_t leftEnd = next();
    const std::size_t rightEnd = next();
    const std::size_t verticalEnd = next();
    if (commas == 0) return false;
    const std::size_t effectEnd = next();  // nor is Effect
    const auto field = [&](std::size_t begin, std::size_t end) {
        return std::string_view(p + begin, end - begin);
    };
    if (!ReadPlainNumber(field(nameEnd + 1, leftEnd), out.marginL) ||
        !ReadPlainNumber(field(leftEnd + 1, rightEnd), out.marginR) ||
        !ReadPlainNumber(field(rightEnd + 1, verticalEnd), out.marginV)) {
        return false;
    }
    out.style = StyleField(field(from, styleEnd));
    out.text = value.substr(effectEnd + 1);
    return true;
}

// The same, most lines' margins and Effect ("d,d,d,,") read at once after the
// first two commas.
SUBTITLES_INLINE bool ReadFieldsAfterTimes(std::string_view value, std::size_t from,
                                           std::uint64_t commas, std::size_t base,
                                           DialogueFields& out) {
    const std::uint64_t afterStyle = commas & (commas - 1);
    if (afterStyle != 0) {
        const std::size_t styleEnd = base + static_cast<std::size_t>(std::countr_zero(commas));
        const std::size_t nameEnd = base + static_cast<std::size_t>(std::countr_zero(afterStyle));
        const char* const p = value.data();
        if (nameEnd + 9 <= value.size() && ReadOneDigitMargins(p + nameEnd + 1, out)) {
            out.style = StyleField(std::string_view(p + from, styleEnd - from));
            out.text = std::string_view(p + nameEnd + 8, value.size() - (nameEnd + 8));
            return true;
        }
    }
    return ReadFieldsInGeneral(value, from, commas, base, out);
}

#if SUBTITLES_SSE2
// The same, with the commas of the 64 bytes after the times: for a Style and
// Name longer than the line's first 64 bytes hold.
SUBTITLES_NOINLINE bool ReadFieldsPastTheStart(std::string_view value, std::size_t from,
                                               DialogueFields& out) {
    const std::uint64_t commas = CommaBits(value.data() + from, value.size() - from);
    return ReadFieldsAfterTimes(value, from, commas, from, out);
}
#endif

// The quick way for a line in neither shape, or shorter than 64 bytes: its
// fields found by their commas in its first 64 bytes.
SUBTITLES_NOINLINE bool ReadUnshapedDialogue(std::string_view value, UsualOrder order,
                                             DialogueFields& out) {
    const char* const p = value.data();
    std::uint64_t commas = CommaBits(p, value.size());
    // Layer (or v4's Marked), Start and End end at the first three commas;
    // the fields after them in the same block, so a comma must be left.
    const auto next = [&] {
        const auto at = static_cast<std::size_t>(std::countr_zero(commas));
        commas &= commas - 1;
        return at;
    };
    const std::size_t firstEnd = next();
    const std::size_t startEnd = next();
    const std::size_t endEnd = next();
    if (commas == 0) return false;
    const auto field = [&](std::size_t begin, std::size_t end) {
        return std::string_view(p + begin, end - begin);
    };
    out.layer = 0;
    if ((order == UsualOrder::V4Plus && !ReadPlainNumber(field(0, firstEnd), out.layer)) ||
        !ReadPlainTime(field(firstEnd + 1, startEnd), out.startMs) ||
        !ReadPlainTime(field(startEnd + 1, endEnd), out.endMs)) {
        return false;
    }
    if (out.endMs < out.startMs) return false;  // skipped, as ReadDialogue tells
    return ReadFieldsAfterTimes(value, endEnd + 1, commas, 0, out);
}

}  // namespace

UsualOrder UsualDialogueOrder(std::span<const Field> format) {
    // Name and Effect are no fields an event reads, nor is v4's Marked.
    static constexpr Field kAfterTheFirst[] = {
        Field::Start,   Field::End,     Field::StyleName, Field::Unknown, Field::MarginL,
        Field::MarginR, Field::MarginV, Field::Unknown,   Field::Text,
    };
    if (format.empty() || !std::equal(format.begin() + 1, format.end(), std::begin(kAfterTheFirst),
                                      std::end(kAfterTheFirst))) {
        return UsualOrder::None;
    }
    if (format[0] == Field::Layer) return UsualOrder::V4Plus;
    return format[0] == Field::Unknown ? UsualOrder::V4 : UsualOrder::None;
}

bool ReadUsualDialogue(std::string_view value, UsualOrder order, DialogueFields& out) {
#if SUBTITLES_SSE2
    // Nearly every line: its first 64 bytes hold the layer, the times and the
    // fields up to the text, read from four vectors.
    if (order == UsualOrder::V4Plus && value.size() >= 64) {
        const char* const p = value.data();
        const LineStart start = LoadLineStart(p);
        if (const std::size_t from = ReadShapedStart(p, start, out)) {
            if (out.endMs < out.startMs) return false;  // skipped, as ReadDialogue tells
            const std::uint64_t commas = CommaBits(start) & ~std::uint64_t{0} << from;
            return ReadFieldsAfterTimes(value, from, commas, 0, out) ||
                   ReadFieldsPastTheStart(value, from, out);
        }
    }
#endif
    return ReadUnshapedDialogue(value, order, out);
}

std::string ReadDialogue(std::string_view value, std::span<const Field> format,
                         DialogueFields& out) {
    const std::size_t count = format.size();
    bool haveStart = false;
    bool haveEnd = false;
    // The fields are read as they are split, in one pass; a bad time is told
    // only once the line is known to have all its fields.
    const char* badTime = nullptr;
    std::string_view badField;
    const char* p = value.data();
    const char* const end = p + value.size();
    for (std::size_t i = 0; i < count; ++i) {
        const char* fieldEnd = i + 1 < count ? FindComma(p, end) : end;
        if (fieldEnd == end && i + 1 < count) {
            return "Dialogue line has " + std::to_string(i + 1) +
                   " fields, its Format line names " + std::to_string(count) + "; event skipped";
        }
        const std::string_view f(p, static_cast<std::size_t>(fieldEnd - p));
        if (fieldEnd != end) p = fieldEnd + 1;
        switch (format[i]) {
            case Field::Layer:
                out.layer = static_cast<int>(LeadingInteger(f).value_or(0));
                break;
            case Field::Start:
                if (!badTime && !ParseTime(f, out.startMs)) {
                    badTime = "unreadable start time ";
                    badField = f;
                }
                haveStart = true;
                break;
            case Field::End:
                if (!badTime && !ParseTime(f, out.endMs)) {
                    badTime = "unreadable end time ";
                    badField = f;
                }
                haveEnd = true;
                break;
            case Field::StyleName:
                out.style = StyleField(f);
                break;
            case Field::MarginL:
                out.marginL = static_cast<int>(LeadingInteger(f).value_or(0));
                break;
            case Field::MarginR:
                out.marginR = static_cast<int>(LeadingInteger(f).value_or(0));
                break;
            case Field::MarginV:
                out.marginV = static_cast<int>(LeadingInteger(f).value_or(0));
                break;
            case Field::Text:
                out.text = f;
                break;
            default:
                break;
        }
    }
    if (badTime) return badTime + Quoted(Trim(badField)) + "; event skipped";
    if (!haveStart || !haveEnd) return "Dialogue line without a start or end time; event skipped";
    if (out.endMs < out.startMs) return "end time before start time; event skipped";
    return {};
}

}  // namespace subtitles::ssa
