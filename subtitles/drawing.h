// Vector drawings as scripts write them (\p drawings and \clip paths): a list of
// commands, each with its points in one shared point list.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "subtitles/document.h"

namespace subtitles {

// The script's drawing commands, one letter each.
enum class PathVerb : std::uint8_t {
    Move,          // m: closes the figure before, starts a new one at its point
    MoveOpen,      // n: moves without closing the figure before
    Line,          // l: a line to each of its points
    Bezier,        // b: cubic Bézier curves, three points per curve
    Spline,        // s: a uniform cubic B-spline through the pen and its points (three or more)
    SplineExtend,  // p: more control points for the spline before
    SplineClose,   // c: closes the spline before (no points)
};

struct PathCommand {
    PathVerb verb = PathVerb::Move;
    std::uint32_t first = 0;  // index of its first point in the path's points
    std::uint32_t count = 0;  // points it takes; Bezier: a multiple of three
    friend bool operator==(const PathCommand&, const PathCommand&) = default;
};

// A view of a parsed path. Points are in script coordinates: the drawing's own
// units already divided by 2^(scale-1) of its \p or \clip scale.
struct PathView {
    std::span<const PathCommand> commands;
    std::span<const Point> points;
    bool empty() const { return commands.empty(); }
};

// An owning path, for tests and for the drawings a parser reads.
struct Path {
    std::vector<PathCommand> commands;
    std::vector<Point> points;
    PathView view() const { return {commands, points}; }
};

// Drawings beyond this many points are cut there, with a parse issue.
inline constexpr std::size_t kMaxPathPoints = 1u << 16;

// Appends the commands of drawing text ("m 0 0 l 100 0 100 100") to out, each
// point divided by 2^(scale-1) (scale clamped to 1..30). Unknown letters and
// incomplete points are stepped over; a command without enough points is
// dropped. Returns false when something was stepped over or cut, so the caller
// can report it.
bool ParseDrawing(std::string_view text, int scale, std::vector<PathCommand>& commands,
                  std::vector<Point>& points);

}  // namespace subtitles
