// Reading the vector drawings scripts write (\p drawings and \clip paths); the
// path types are the model's (document.h).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "subtitles/document.h"

namespace subtitles {

// An owning path, for tests and for the drawings a parser reads.
struct Path {
    std::vector<PathCommand> commands;
    std::vector<Point> points;
    PathView view() const { return {commands, points}; }
};

// A drawing beyond this many points is cut there, with a parse issue.
inline constexpr std::size_t kMaxPathPoints = 1u << 16;

// Appends the commands of drawing text ("m 0 0 l 100 0 100 100") to out, each
// point divided by 2^(scale-1) (scale clamped to 1..30). Unknown letters and
// incomplete points are stepped over; a command without enough points is
// dropped. Returns false when something was stepped over or cut, so the caller
// can report it.
bool ParseDrawing(std::string_view text, int scale, std::vector<PathCommand>& commands,
                  std::vector<Point>& points);

}  // namespace subtitles
