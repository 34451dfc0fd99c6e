/*
 * Checks that ParseDrawing turns drawing text into commands and one shared list of points, and
 * that its return value tells whether the text was taken in full. Describe writes the parsed path
 * back as text, so a whole path is compared as one string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subtitles/drawing.h"

namespace subtitles {
namespace {

// A path as "m 0,0 l 10,0 10,10": each command's letter and its points.
std::string Describe(const Path& path) {
    // Indexed by the numeric value of the verb, so the letters must keep the order of its
    // enumerators.
    static constexpr char kLetters[] = {'m', 'n', 'l', 'b', 's', 'p', 'c'};
    std::string out;
    for (const PathCommand& c : path.commands) {
        if (!out.empty()) out += ' ';
        out += kLetters[static_cast<int>(c.verb)];
        for (std::uint32_t i = 0; i < c.count; ++i) {
            // A command holds no points itself but a range of the shared list, from first on; a
            // close has none and prints as its letter alone.
            const Point p = path.points[c.first + i];
            char buffer[64];
            // %g keeps six significant digits, so 999999 prints in full but the clamped -10000000
            // as -1e+07.
            std::snprintf(buffer, sizeof buffer, " %g,%g", p.x, p.y);
            out += buffer;
        }
    }
    return out;
}

TEST(DrawingTest, CommandsAndTheirPoints) {
    struct Row {
        const char* name;
        std::string text;
        int scale;
        std::string path;
        bool clean;
    };
    // Scale n divides by 2^(n-1): at scale 3, 40 and 8 become 10 and 2. A Bézier takes points in
    // threes, so of four the last is dropped. After a bad part parsing goes on with the next
    // command.
    const Row rows[] = {
        {"a square", "m 0 0 l 100 0 100 100 0 100", 1, "m 0,0 l 100,0 100,100 0,100", true},
        {"a curve and an open move", "m 0 0 b 10 0 20 10 20 20 n 5 5 l 6 6", 1,
         "m 0,0 b 10,0 20,10 20,20 n 5,5 l 6,6", true},
        {"a spline extended and closed", "m 0 0 s 10 0 10 10 0 10 p 5 5 c", 1,
         "m 0,0 s 10,0 10,10 0,10 p 5,5 c", true},
        {"upper case, commas, decimals", "M 0.5,-1.5 L 2 3.25", 1, "m 0.5,-1.5 l 2,3.25", true},
        {"scale 3 divides by four", "m 0 0 l 40 8", 3, "m 0,0 l 10,2", true},
        {"points after a move draw lines", "m 0 0 10 0 10 10", 1, "m 0,0 l 10,0 10,10", true},
        {"a Bézier with a spare point keeps its whole curves", "m 0 0 b 1 1 2 2 3 3 4 4", 1,
         "m 0,0 b 1,1 2,2 3,3", false},
        {"a spline of two points is dropped", "m 0 0 s 1 1 2 2 l 5 5", 1, "m 0,0 l 5,5", false},
        {"half a point is dropped", "m 0 0 l 5", 1, "m 0,0", false},
        {"an unknown command and its numbers are stepped over", "m 0 0 q 7 7 l 1 1", 1,
         "m 0,0 l 1,1", false},
        {"numbers before any command", "3 4 m 1 1", 1, "m 1,1", false},
        {"a point broken by junk is dropped", "m 0 0 l 1 # 1", 1, "m 0,0", false},
        {"signs and decimals after whole digits", "m +3 7. l -0 2.5", 1, "m 3,7 l -0,2.5", true},
        {"twelve digits are a number, thirteen are not; far points are clamped",
         "m 999999 -20000000 l 123456789012 1234567890123", 1, "m 999999,-1e+07", false},
        {"empty", "", 1, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Path path;
        EXPECT_EQ(ParseDrawing(row.text, row.scale, path.commands, path.points), row.clean);
        EXPECT_EQ(Describe(path), row.path);
    }
}

// The text asks for 1000001 points, counting the move's. The list has to end exactly at the bound,
// and the cut is reported by returning false.
TEST(DrawingTest, AMillionPointsAreCutAtTheBound) {
    std::string text = "m 0 0 l";
    text.reserve(8 * 1000000);
    for (int i = 0; i < 1000000; ++i) text += " 1 2";
    Path path;
    EXPECT_FALSE(ParseDrawing(text, 1, path.commands, path.points));
    EXPECT_EQ(path.points.size(), kMaxPathPoints);
}

}  // namespace
}  // namespace subtitles
