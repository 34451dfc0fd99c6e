// The values SSA/ASS scripts write in styles, events and override tags: numbers
// with junk after them, &H colours, H:MM:SS.CC times, comma lists.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "subtitles/document.h"

namespace subtitles::ssa {

// A whole number of at most 12 digits ("40", "-500") at s[pos], advancing pos
// past it; false (pos kept) for anything else. Its value is the general
// reader's bit for bit: both build it by exact steps below 2^53, so the usual
// tags skip that reader's passes over the text (inline: nearly every number
// of a tag comes here).
inline bool ReadShortInteger(std::string_view s, std::size_t& pos, double& value) {
    constexpr std::size_t kMostDigits = 12;  // within the general reader's 1e12
    std::size_t p = pos;
    const bool negative = p < s.size() && s[p] == '-';
    if (negative) ++p;
    const std::size_t first = p;
    std::uint64_t v = 0;  // wraps harmlessly past kMostDigits, which are refused
    for (; p < s.size(); ++p) {
        const unsigned digit = static_cast<unsigned char>(s[p]) - unsigned{'0'};
        if (digit > 9) break;
        v = v * 10 + digit;
    }
    if (p == first || p - first > kMostDigits) return false;
    // Signed: the conversion is one instruction (v is below 10^12).
    const auto whole = static_cast<double>(static_cast<std::int64_t>(v));
    value = negative ? -whole : whole;
    pos = p;
    return true;
}

// The value of four digits, 0 to 9 each, in the low four bytes of v, the first
// lowest: the bytes 1, 2, 3, 4 are 1234. Bytes above the fourth are not read.
inline std::uint32_t FourDigitValue(std::uint64_t v) {
    const std::uint64_t pairs = (v * 10 + (v >> 8)) & 0x00FF00FFull;  // 1*10+2, 3*10+4
    return static_cast<std::uint32_t>((pairs & 0xFF) * 100 + (pairs >> 16 & 0xFF));
}

// How many of the four bytes in word (the first lowest) lead as digits, and
// their value: no loop whose end depends on how many there are.
inline int FourDigits(std::uint32_t word, std::uint32_t& value) {
    // A byte's high bit is set below '0' (minus) or above '9' (plus); a borrow
    // or carry only reaches the bytes after the first that is no digit.
    const std::uint32_t marks = ((word - 0x30303030u) | (word + 0x46464646u)) & 0x80808080u;
    const int count = std::countr_zero(std::uint64_t{marks} | (std::uint64_t{1} << 32)) / 8;
    if (count == 0) return 0;
    // The digits into the high bytes, led by zeros: "96" is 0, 0, 9, 6.
    value = FourDigitValue((word - 0x30303030u) << (8 * (4 - count)));
    return count;
}

// ReadShortInteger, with up to four digits taken at once where four bytes are
// there (little-endian builds; elsewhere it is ReadShortInteger).
inline bool ReadShortIntegerAtOnce(std::string_view s, std::size_t& pos, double& value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::size_t p = pos;
        const bool negative = p < s.size() && s[p] == '-';
        if (negative) ++p;
        if (s.size() - p >= 4) {
            std::uint32_t word = 0;
            std::memcpy(&word, s.data() + p, 4);
            std::uint32_t v = 0;
            const int count = FourDigits(word, v);
            // A fifth digit, or none at all: the digit loop decides.
            if (count > 0 && (count < 4 || s.size() - p == 4 ||
                              static_cast<unsigned char>(s[p + 4]) - unsigned{'0'} > 9)) {
                const double whole = static_cast<double>(static_cast<std::int32_t>(v));
                value = negative ? -whole : whole;
                pos = p + static_cast<std::size_t>(count);
                return true;
            }
        }
    }
    return ReadShortInteger(s, pos, value);
}

// LeadingNumber of anything but a short whole number: the general reader.
std::optional<double> LeadingDecimal(std::string_view s);

// The longest numeric prefix ("20", "-3.5", "1e9", "1e" reads 1); nullopt
// without digits. May be infinite: callers clamp.
inline std::optional<double> LeadingNumber(std::string_view s) {
    std::size_t pos = 0;
    double whole = 0;
    if (ReadShortInteger(s, pos, whole) &&
        (pos == s.size() || (s[pos] != '.' && s[pos] != 'e' && s[pos] != 'E')))
        return whole;
    return LeadingDecimal(s);
}
// LeadingInteger of anything but up to nine plain digits: trims, '+', clamps.
std::optional<std::int64_t> LeadingIntegerInGeneral(std::string_view s);

// The whole part of the numeric prefix, within +-1e9.
inline std::optional<std::int64_t> LeadingInteger(std::string_view s) {
    // Up to nine digits, maybe after '-' ("20" of \k20): nothing to trim, and
    // below the bound (inline: \k and the flags come here).
    const char* p = s.data();
    const char* const end = p + s.size();
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    const char* const first = p;
    std::int64_t v = 0;
    for (; p != end && p - first < 10; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (digit > 9) break;
        v = v * 10 + digit;
    }
    if (p != first && p - first < 10) return negative ? -v : v;
    return LeadingIntegerInGeneral(s);
}

// Each byte's value as a hex digit, or 0xFF.
inline constexpr std::array<std::uint8_t, 256> kHexDigits = [] {
    std::array<std::uint8_t, 256> digits{};
    for (int c = 0; c < 256; ++c) {
        digits[static_cast<std::size_t>(c)] =
            c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
            : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
            : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                                   : 0xFF;
    }
    return digits;
}();

// The hex digits from p on, as a colour keeps them (the last eight); where
// they stop. Inline: the colour tags read their value here.
inline const char* ReadHexDigits(const char* p, const char* end, std::uint32_t& value) {
    std::uint32_t v = 0;  // shifting drops all but the last eight digits
    for (; p != end; ++p) {
        const std::uint8_t digit = kHexDigits[static_cast<unsigned char>(*p)];
        if (digit > 15) break;
        v = (v << 4) | digit;
    }
    value = v;
    return p;
}

// "&HAABBGGRR&", "&HBBGGRR", "H00FF" or, in v4 styles, a decimal (possibly
// negative) 32-bit value. Leading zeros may be missing; later junk is ignored.
std::optional<std::uint32_t> ReadColourValue(std::string_view s);
// AABBGGRR, where AA is transparency, as a Colour (whose a is opacity).
inline Colour ColourOf(std::uint32_t v) {
    return Colour{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF),
                  static_cast<std::uint8_t>((v >> 16) & 0xFF),
                  static_cast<std::uint8_t>(255 - ((v >> 24) & 0xFF))};
}

// v4's alignment (1-3 bottom, +4 top, +8 middle) as numpad; 0 when it is none.
int NumpadFromLegacy(std::int64_t legacy);
// SSA's booleans are -1/0; v4+ also writes a weight for bold.
inline bool Truthy(std::int64_t v) { return v == 1 || v == -1 || v >= 700; }

// H:MM:SS.CC, tolerant of one- or two-digit fields and of any number of
// fraction digits (read as a decimal fraction of a second).
bool ParseTime(std::string_view s, std::int64_t& ms);

// Splits into exactly `count` fields, the last taking the rest with its commas.
// False when there are fewer (out then holds those there were).
bool SplitFields(std::string_view line, std::size_t count, std::vector<std::string_view>& out);

// The first ',' in [p, end), or end; quick over the short fields of a line
// (inline: a Dialogue line asks for nine of them).
inline const char* FindComma(const char* p, const char* end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, 8);
            word ^= kOnes * ',';
            // A zero byte (a comma) sets its high bit; bytes before it stay clear.
            const std::uint64_t found = (word - kOnes) & ~word & kHighs;
            if (found != 0) return p + std::countr_zero(found) / 8;
            p += 8;
        }
    }
    while (p != end && *p != ',') ++p;
    return p;
}

// The numbers of a comma list "a, b, c" into values, at most `capacity`; how many
// there were, or -1 when one is not a number or there are more.
int ReadNumberList(std::string_view list, double* values, int capacity);

// s in quotes for an issue, cut at a character after 40 bytes.
std::string Quoted(std::string_view s);

}  // namespace subtitles::ssa
