// Vector paths: glyph outlines and drawings, in whatever unit their producer
// states. y grows downwards, as on screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace render {

struct Vec2 {
    double x = 0;
    double y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

// How many points each verb takes from Path::points.
enum class PathVerb : std::uint8_t {
    Move,   // 1: starts a contour (an open one is closed by the fill)
    Line,   // 1: end point
    Quad,   // 2: control point, end point
    Cubic,  // 3: two control points, end point
    Close,  // 0: back to the contour's start
};

constexpr std::size_t PointsOf(PathVerb verb) {
    return verb == PathVerb::Move || verb == PathVerb::Line ? 1
           : verb == PathVerb::Quad                         ? 2
           : verb == PathVerb::Cubic                        ? 3
                                                            : 0;
}

// Contours filled with the non-zero winding rule. Plain data: copied, compared
// and cached by value.
struct Path {
    std::vector<PathVerb> verbs;
    std::vector<Vec2> points;

    void MoveTo(Vec2 p) { Add(PathVerb::Move, {p}); }
    void LineTo(Vec2 p) { Add(PathVerb::Line, {p}); }
    void QuadTo(Vec2 c, Vec2 p) { Add(PathVerb::Quad, {c, p}); }
    void CubicTo(Vec2 c1, Vec2 c2, Vec2 p) { Add(PathVerb::Cubic, {c1, c2, p}); }
    void Close() { verbs.push_back(PathVerb::Close); }
    void Clear() {
        verbs.clear();
        points.clear();
    }
    bool Empty() const { return points.empty(); }
    friend bool operator==(const Path&, const Path&) = default;

  private:
    void Add(PathVerb verb, std::initializer_list<Vec2> ps) {
        verbs.push_back(verb);
        points.insert(points.end(), ps);
    }
};

}  // namespace render
