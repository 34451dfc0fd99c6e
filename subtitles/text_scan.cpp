#include "subtitles/text_scan.h"

namespace subtitles {

bool ParseInteger(std::string_view s, std::int64_t& value) {
    s = Trim(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::size_t pos = 0;
    std::int64_t v = 0;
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
    if (!any || pos != s.size() || v > 1e12) return false;
    value = negative ? -v : v;
    return true;
}

}  // namespace subtitles
