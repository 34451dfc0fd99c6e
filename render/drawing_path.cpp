#include "render/drawing_path.h"

#include <vector>

namespace render {
namespace {

Vec2 V(const subtitles::Point& p) { return {p.x, p.y}; }

// The Bézier pieces of a uniform cubic B-spline over control points c (each
// piece from four consecutive points), drawn from the pen.
void Spline(const std::vector<Vec2>& c, Path& out) {
    for (std::size_t i = 0; i + 3 < c.size(); ++i) {
        const Vec2 p0 = c[i], p1 = c[i + 1], p2 = c[i + 2], p3 = c[i + 3];
        const Vec2 b1{(2 * p1.x + p2.x) / 3, (2 * p1.y + p2.y) / 3};
        const Vec2 b2{(p1.x + 2 * p2.x) / 3, (p1.y + 2 * p2.y) / 3};
        const Vec2 b3{(p1.x + 4 * p2.x + p3.x) / 6, (p1.y + 4 * p2.y + p3.y) / 6};
        if (i == 0) out.LineTo({(p0.x + 4 * p1.x + p2.x) / 6, (p0.y + 4 * p1.y + p2.y) / 6});
        out.CubicTo(b1, b2, b3);
    }
}

}  // namespace

void DrawingToPath(const subtitles::PathView& drawing, Path& out) {
    out.Clear();
    bool open = false;
    Vec2 pen;
    std::vector<Vec2> spline;  // the pen and the control points of the spline in progress
    auto flushSpline = [&](bool close) {
        if (spline.size() >= 4) {
            if (close) {
                spline.push_back(spline[0]);
                spline.push_back(spline[1]);
                spline.push_back(spline[2]);
            }
            Spline(spline, out);
            pen = spline[spline.size() - 2];
        }
        spline.clear();
    };
    for (const subtitles::PathCommand& command : drawing.commands) {
        if (command.first + command.count > drawing.points.size()) break;
        const subtitles::Point* p = drawing.points.data() + command.first;
        using subtitles::PathVerb;
        if (command.verb != PathVerb::SplineExtend && command.verb != PathVerb::SplineClose)
            flushSpline(false);
        switch (command.verb) {
            case PathVerb::Move:
            case PathVerb::MoveOpen:
                if (command.count == 0) break;
                if (open) out.Close();
                // An unclosed figure (n) still fills as closed: the fill closes every contour.
                pen = V(p[0]);
                out.MoveTo(pen);
                open = true;
                break;
            case PathVerb::Line:
                if (!open) {
                    out.MoveTo(pen);
                    open = true;
                }
                for (std::uint32_t i = 0; i < command.count; ++i) out.LineTo(pen = V(p[i]));
                break;
            case PathVerb::Bezier:
                if (!open) {
                    out.MoveTo(pen);
                    open = true;
                }
                for (std::uint32_t i = 0; i + 2 < command.count; i += 3) {
                    out.CubicTo(V(p[i]), V(p[i + 1]), V(p[i + 2]));
                    pen = V(p[i + 2]);
                }
                break;
            case PathVerb::Spline:
            case PathVerb::SplineExtend:
                if (!open) {
                    out.MoveTo(pen);
                    open = true;
                }
                if (spline.empty()) spline.push_back(pen);
                for (std::uint32_t i = 0; i < command.count; ++i) spline.push_back(V(p[i]));
                break;
            case PathVerb::SplineClose:
                flushSpline(true);
                break;
        }
    }
    flushSpline(false);
    if (open) out.Close();
}

}  // namespace render
