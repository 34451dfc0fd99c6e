// The timing line of a SubRip cue, "00:00:01,000 --> 00:00:02,500", in the
// canonical form most files write and in the looser ones hand-made files do.
#include "subtitles/srt_parser.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "subtitles/text_scan.h"

namespace subtitles {
namespace {

// Some files write the timestamps' colons and commas in their fullwidth forms
// (U+FF1A, U+FF0C); copies the line with ASCII ones, or false when it has none.
bool NarrowFullwidthPunctuation(std::string_view line, std::string& out) {
    if (line.find("\xEF\xBC") == std::string_view::npos) return false;
    out.clear();
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.substr(i, 3) == "\xEF\xBC\x9A") {
            out += ':';
            i += 2;
        } else if (line.substr(i, 3) == "\xEF\xBC\x8C") {
            out += ',';
            i += 2;
        } else {
            out += line[i];
        }
    }
    return true;
}

bool ParseNarrowTiming(std::string_view line, std::int64_t& start, std::int64_t& end) {
    std::size_t pos = 0;
    if (!ReadClockTime(line, pos, start)) return false;
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    // "-->" as written, and the "->", "- >" and "-- >" of hand-made files.
    const std::size_t dashes = pos;
    while (pos < line.size() && line[pos] == '-') ++pos;
    if (pos == dashes) return false;
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != '>') return false;
    ++pos;
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    return ReadClockTime(line, pos, end);
}

// "00:00:01,000 --> 00:00:02,500" exactly, read in one go; anything else is
// left to the general reader, which reads the same times from it.
bool ParseCanonicalTiming(std::string_view line, std::int64_t& start, std::int64_t& end) {
    constexpr std::size_t kLength = 29;
    if (line.size() < kLength || line.substr(12, 5) != " --> ") return false;
    if (line.size() > kLength && IsDigit(line[kLength])) return false;  // more fraction digits
    return ReadCanonicalClock(line.data(), start) && ReadCanonicalClock(line.data() + 17, end);
}

}  // namespace

// "00:00:01,000 --> 00:00:02,500" with anything after the end time (some
// files carry "X1:... Y2:..." box coordinates there).
bool ParseSubRipTiming(std::string_view line, std::int64_t& start, std::int64_t& end) {
    line = Trim(line);
    if (line.empty() || !IsDigit(line[0])) return false;  // most lines: text
    if (ParseCanonicalTiming(line, start, end)) return true;
    std::size_t digits = 1;
    while (digits < line.size() && IsDigit(line[digits])) ++digits;
    if (digits == line.size()) return false;  // a cue's number
    if (ParseNarrowTiming(line, start, end)) return true;
    std::string narrow;
    return NarrowFullwidthPunctuation(line, narrow) && ParseNarrowTiming(narrow, start, end);
}

}  // namespace subtitles
