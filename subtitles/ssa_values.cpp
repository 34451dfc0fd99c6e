/*
 * Turns the loosely written values of SSA/ASS scripts into numbers, colours, times and fields.
 * Several readers work in two stages: a quick path takes the usual spelling, and whatever it
 * declines goes to a general reader that trims and tolerates more. The two have to agree on text
 * both accept, since a caller cannot tell which one answered. Text without a value comes back as
 * nullopt, false, 0 or -1, and no state is kept between calls.
 */
#include "subtitles/ssa_values.h"

#include <algorithm>
#include <cstring>
#include <cmath>

#include "subtitles/text_scan.h"

namespace subtitles::ssa {

std::optional<double> LeadingDecimal(std::string_view s) {
    s = Trim(s);
    std::size_t end = 0;
    if (end < s.size() && (s[end] == '-' || s[end] == '+')) ++end;
    while (end < s.size() && IsDigit(s[end])) ++end;
    if (end < s.size() && s[end] == '.') {
        ++end;
        while (end < s.size() && IsDigit(s[end])) ++end;
    }
    std::string_view number = s.substr(0, end);
    if (number.ends_with('.')) number.remove_suffix(1);  // "5." is 5
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    double value = 0;
    if (!ParseNumber(number, value)) return std::nullopt;
    // An exponent ("1e9") scales it, so an absurd value is seen as one.
    if (end + 1 < s.size() && (s[end] == 'e' || s[end] == 'E')) {
        // end still stands on the 'e'. A lone sign after it ("1e+") brings no digits, and the
        // value stays 1.
        std::size_t pos = end + 1;
        const bool negative = s[pos] == '-';
        if (s[pos] == '-' || s[pos] == '+') ++pos;
        std::int64_t exponent = 0;
        // Zero is left out because 10^400 is infinite and 0 times infinity is not a number. An
        // exponent cut to 400 is still past the range of a double, about 1e308, so "1e999" becomes
        // infinite.
        if (ReadDigits(s, pos, exponent) && value != 0) {
            value *= std::pow(
                10.0, static_cast<double>(negative ? -std::min<std::int64_t>(exponent, 400)
                                                   : std::min<std::int64_t>(exponent, 400)));
        }
    }
    return value;
}

// Stops at the first character that is no digit, so "-3.7" gives -3 and "1e9" gives 1: no rounding
// and no exponent here.
std::optional<std::int64_t> LeadingIntegerInGeneral(std::string_view s) {
    s = Trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::size_t pos = 0;
    std::int64_t v = 0;
    if (!ReadDigits(s, pos, v)) {
        // ".5" has no whole part but is a number.
        if (pos < s.size() && s[pos] == '.' && pos + 1 < s.size() && IsDigit(s[pos + 1])) return 0;
        return std::nullopt;
    }
    v = std::min<std::int64_t>(v, 1000000000);
    return negative ? -v : v;
}

std::optional<std::uint32_t> ReadColourValue(std::string_view s) {
    // "&H..." as tags write it has nothing to trim or strip further.
    const bool usual = s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h');
    if (usual) {
        s.remove_prefix(1);
    } else {
        s = Trim(s);
        while (!s.empty() && s.front() == '&') s.remove_prefix(1);
    }
    if (!s.empty() && (s.front() == 'H' || s.front() == 'h')) {
        const char* const first = s.data() + 1;
        std::uint32_t value = 0;
        // No progress means no digit: "&H&" is refused, while "&HFF&" is 255 and its last '&' is
        // ignored.
        if (ReadHexDigits(first, s.data() + s.size(), value) == first) return std::nullopt;
        return value;
    }
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::size_t pos = 0;
    std::int64_t decimal = 0;
    if (!ReadDigits(s, pos, decimal)) return std::nullopt;
    // Kept modulo 2^32, as a signed 32-bit number would be: -1 has bits 1 and becomes 0xFFFFFFFF.
    // The second mask is for "-0", where 0x100000000 - 0 would not fit in 32 bits.
    const std::uint64_t bits = static_cast<std::uint64_t>(decimal) & 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(negative ? (0x100000000u - bits) & 0xFFFFFFFFu : bits);
}

int NumpadFromLegacy(std::int64_t legacy) {
    if (legacy < 1 || legacy > 11) return 0;
    // The low two bits are the column, 1 to 3, and 4 or 8 choose the row: 6 is 4 + 2, so 2 + 6 =
    // 8; 10 is 8 + 2, so 2 + 3 = 5. Plain 4 and 8 have no column and give 0.
    const int column = static_cast<int>(legacy & 3);
    if (column == 0) return 0;
    if (legacy & 4) return column + 6;
    if (legacy & 8) return column + 3;
    return column;
}

namespace {

int Digit(char c) { return c - '0'; }

// H:MM:SS.CC exactly (any number of hour digits), as nearly every script writes it.
bool ParseUsualTime(std::string_view s, std::int64_t& ms) {
    // ":MM:SS.CC" takes nine characters, so this allows one to five hour digits; longer ones are
    // left to the general path of ParseTime.
    if (s.size() < 10 || s.size() > 14) return false;
    const std::size_t h = s.size() - 9;  // hour digits
    std::int64_t hours = 0;
    for (std::size_t i = 0; i < h; ++i) {
        if (!IsDigit(s[i])) return false;
        hours = hours * 10 + Digit(s[i]);
    }
    const char* t = s.data() + h;
    if (t[0] != ':' || t[3] != ':' || t[6] != '.') return false;
    if (!IsDigit(t[1]) || !IsDigit(t[2]) || !IsDigit(t[4]) || !IsDigit(t[5]) || !IsDigit(t[7]) ||
        !IsDigit(t[8]))
        return false;
    // "1:02:03.45": 62 minutes, 3723 seconds, 3723000 + 400 + 50 = 3723450.
    ms = ((hours * 60 + Digit(t[1]) * 10 + Digit(t[2])) * 60 + Digit(t[4]) * 10 + Digit(t[5])) *
             1000 +
         Digit(t[7]) * 100 + Digit(t[8]) * 10;
    return true;
}

}  // namespace

bool ParseTime(std::string_view s, std::int64_t& ms) {
    if (ParseUsualTime(s, ms)) return true;
    s = Trim(s);
    std::size_t pos = 0;
    std::int64_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= s.size() || s[pos] != ':') return false;
            ++pos;
        }
        if (!ReadDigits(s, pos, parts[i])) return false;
    }
    // Keeps the sum below far from overflow. Minutes and seconds past 59 are let through:
    // "0:90:00" is 5400000 ms.
    if (parts[0] > 100000 || parts[1] > 100000 || parts[2] > 100000) return false;
    std::int64_t fraction = 0;
    if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        fraction = ReadFractionMs(s, pos);
    }
    // Unlike in the number readers, a time with anything after it is refused, and ms is left as it
    // was.
    if (pos != s.size()) return false;
    ms = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + fraction;
    return true;
}

bool SplitFields(std::string_view line, std::size_t count, std::vector<std::string_view>& out) {
    out.clear();
    // Fields before the last are short: eight bytes at a time beat a search call
    // per field.
    const char* p = line.data();
    const char* const end = p + line.size();
    const char* field = p;
    while (out.size() + 1 < count) {
        p = FindComma(p, end);
        if (p == end) {
            out.emplace_back(field, static_cast<std::size_t>(
                                        p - field));  // so out.size() says how many there were
            return false;
        }
        out.emplace_back(field, static_cast<std::size_t>(p - field));
        field = ++p;
    }
    out.emplace_back(field, static_cast<std::size_t>(end - field));
    return out.size() == count;
}

namespace {

// One item of a number list as the general reader takes it ("+5.", " 1.5 ").
bool ReadListItem(std::string_view item, double& value) {
    item = Trim(item);
    if (item.ends_with('.')) item.remove_suffix(1);
    if (!item.empty() && item.front() == '+') item.remove_prefix(1);
    return ParseNumber(item, value);
}

}  // namespace

int ReadNumberList(std::string_view list, double* values, int capacity) {
    int count = 0;
    std::size_t start = 0;
    while (true) {
        // Checked before each read, so values is not written past capacity; after -1 it may hold
        // the items read so far.
        if (count == capacity) return -1;
        std::size_t end = start;
        double v = 0;  // not taken by address, so kept in a register
        // Most lists are whole numbers ("960,540"), read without a search for the comma.
        if (ReadShortInteger(list, end, v) && (end == list.size() || list[end] == ',')) {
            values[count] = v;
        } else {
            end = std::min(list.find(',', start), list.size());
            if (!ReadListItem(list.substr(start, end - start), values[count])) return -1;
        }
        ++count;
        if (end == list.size()) return count;
        start = end + 1;
    }
}

std::string Quoted(std::string_view s) {
    constexpr std::size_t kLongest = 40;
    std::string out = "'";
    if (s.size() > kLongest) {
        std::size_t cut = kLongest;
        // Bytes 10xxxxxx continue a UTF-8 character: if one spans bytes 39 to 41, cut steps from
        // 40 back to 39.
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut;  // whole characters
        out.append(s.substr(0, cut));
        out.append("...");
    } else {
        out.append(s);
    }
    out.push_back('\'');
    return out;
}

}  // namespace subtitles::ssa
