/*
 * Turns drawing text into path commands that refer to ranges in a shared list of points.
 * ParseDrawing walks the text once: a letter closes the open command and picks the next verb, and
 * a pair of numbers read by ReadCoordinate adds a point to the open command. The finish lambda
 * checks the number of points, trims or drops what the verb can't use and appends the rest. Both
 * vectors are appended to, so the stored first-point indices count from the start of the whole
 * vector. Problems don't stop the parse, except reaching the point limit; they turn the result
 * false.
 */
#include "subtitles/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "subtitles/text_scan.h"

namespace subtitles {

namespace {

// The number at text[pos] ("12", "-3.5", "7."); false (pos past the junk) when none.
bool ReadCoordinate(std::string_view text, std::size_t& pos, double& value) {
    // A whole number of up to twelve digits (nearly every coordinate) at once:
    // ParseNumber builds the same value by exact steps below 2^53.
    {
        std::size_t p = pos;
        const bool negative = p < text.size() && text[p] == '-';
        if (negative) ++p;
        const std::size_t first = p;
        std::uint64_t whole = 0;
        // The loop takes a thirteenth digit just to notice that the number is too long for this
        // path. With at most 13 digits, whole can't overflow 64 bits.
        while (p < text.size() && p - first < 13 && IsDigit(text[p]))
            whole = whole * 10 + static_cast<unsigned>(text[p++] - '0');
        // A number with a fraction or too many digits falls through to the general path, and pos
        // is still untouched, so that path starts again from the sign. A leading '+' gets there
        // too, as no digit was found. A letter may follow directly: "100l" gives 100 and leaves
        // pos on the 'l'.
        if (p != first && p - first <= 12 &&
            (p == text.size() || (text[p] != '.' && !IsDigit(text[p])))) {
            const auto v = static_cast<double>(static_cast<std::int64_t>(whole));
            value = std::clamp(negative ? -v : v, -1e7, 1e7);
            pos = p;
            return true;
        }
    }
    const std::size_t begin = pos;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
    const std::size_t digits = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && IsDigit(text[pos])) ++pos;
    }
    std::string_view number = text.substr(begin, pos - begin);
    // "7." is handed to ParseNumber as "7", while pos has already moved past the dot.
    if (number.ends_with('.')) number.remove_suffix(1);
    if (pos == digits || !ParseNumber(number, value)) {
        // Where nothing was consumed, one character is skipped so that the caller's loop moves on
        // instead of trying the same place forever.
        if (pos == begin) ++pos;
        return false;
    }
    // Coordinates far beyond any picture only cost precision downstream.
    value = std::clamp(value, -1e7, 1e7);
    return true;
}

}  // namespace

bool ParseDrawing(std::string_view text, int scale, std::vector<PathCommand>& commands,
                  std::vector<Point>& points) {
    scale = std::clamp(scale, 1, 30);
    // Scale 1 divides by 1 and scale 4 by 8, so a coordinate of 800 at scale 4 becomes 100. The
    // upper limit of 30 keeps the shift within 32 bits.
    const auto divisor = static_cast<double>(std::uint32_t{1} << (scale - 1));  // exact
    bool clean = true;
    PathVerb verb = PathVerb::Move;
    bool haveVerb = false;
    std::size_t pos = 0;
    // The limit on points is measured from here, so points already in the vector from earlier
    // drawings don't use it up.
    const std::size_t pointsAtStart = points.size();
    std::size_t pointsBefore = points.size();
    bool implicitLine = false;  // the lines that further points after a move draw
    // Ends the command being read, dropping it when it has too few points.
    auto finish = [&]() {
        if (!haveVerb) return;
        const std::size_t count = points.size() - pointsBefore;
        std::size_t keep = count;
        std::size_t needed = 1;
        if (verb == PathVerb::Bezier) {
            // Bezier curves take points in threes: of 7 points 6 are kept, and of 2 none, which
            // drops the command.
            keep = count - count % 3;
            needed = 3;
        } else if (verb == PathVerb::Spline) {
            needed = 3;
        } else if (verb == PathVerb::SplineClose) {
            // Closing a spline takes no points. The command is still stored, with a count of 0,
            // and numbers written after it are discarded and reported.
            keep = 0;
            needed = 0;
        }
        const bool drop = keep < needed || (needed > 0 && keep == 0);
        if (drop) keep = 0;
        // An implicit line without points is normal: "m 0 0" opens one that stays empty. It goes
        // quietly, while a written "l" without points is reported.
        if (keep != count || (drop && !implicitLine)) clean = false;
        // Cutting the leftover points keeps the ranges contiguous: the next command starts exactly
        // where this one ends.
        points.resize(pointsBefore + keep);
        if (!drop) {
            commands.push_back(
                {verb, static_cast<std::uint32_t>(pointsBefore), static_cast<std::uint32_t>(keep)});
        }
        pointsBefore = points.size();
        haveVerb = false;
        implicitLine = false;
    };
    while (pos < text.size()) {
        const char c = text[pos];
        if (IsSpace(c) || c == ',') {
            ++pos;
            continue;
        }
        const char letter = AsciiLower(c);
        if (letter >= 'a' && letter <= 'z') {
            // The previous command must be closed before verb changes, as finish judges the points
            // by the verb they were read under.
            finish();
            ++pos;
            haveVerb = true;
            switch (letter) {
                case 'm':
                    verb = PathVerb::Move;
                    break;
                case 'n':
                    verb = PathVerb::MoveOpen;
                    break;
                case 'l':
                    verb = PathVerb::Line;
                    break;
                case 'b':
                    verb = PathVerb::Bezier;
                    break;
                case 's':
                    verb = PathVerb::Spline;
                    break;
                case 'p':
                    verb = PathVerb::SplineExtend;
                    break;
                case 'c':
                    verb = PathVerb::SplineClose;
                    break;
                default:
                    haveVerb = false;  // an unknown command: its numbers are stepped over
                    clean = false;
                    break;
            }
            continue;
        }
        double x = 0;
        if (!ReadCoordinate(text, pos, x)) {
            clean = false;
            continue;
        }
        while (pos < text.size() && (IsSpace(text[pos]) || text[pos] == ',')) ++pos;
        double y = 0;
        if (!ReadCoordinate(text, pos, y)) {
            clean = false;  // half a point
            continue;
        }
        if (!haveVerb) {
            clean = false;  // numbers before any command
            continue;
        }
        // Checked before the point is added, so a drawing holds at most kMaxPathPoints. After the
        // break, finish below still stores the open command with the points it has.
        if (points.size() - pointsAtStart >= kMaxPathPoints) {
            clean = false;
            break;
        }
        points.push_back({x / divisor, y / divisor});
        if (verb == PathVerb::Move || verb == PathVerb::MoveOpen) {
            // A move takes one point; more points after it draw lines.
            finish();
            verb = PathVerb::Line;
            haveVerb = true;
            // Set after finish, which clears it. "m 0 0 100 0" thus becomes a move with one point
            // and a line with one point.
            implicitLine = true;
        }
    }
    // The last command has no letter after it to close it.
    finish();
    return clean;
}

}  // namespace subtitles
