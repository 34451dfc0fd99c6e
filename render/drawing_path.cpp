#include "render/drawing_path.h"

#include <cstddef>

namespace render {
namespace {

Vec2 V(const subtitles::Point& p) { return {p.x, p.y}; }

// A uniform cubic B-spline drawn from the pen as Bézier pieces, fed one control
// point at a time: each piece comes from four consecutive points, so only the
// last four (and the first three, to close it) are kept.
class Spline {
  public:
    bool Active() const { return count_ > 0; }
    void Start(Vec2 pen) {
        count_ = 0;
        Add(pen);
    }
    void Add(Vec2 p) {
        if (count_ < 3) first_[count_] = p;
        last_[0] = last_[1];
        last_[1] = last_[2];
        last_[2] = last_[3];
        last_[3] = p;
        if (++count_ >= 4) Piece();
    }
    // Ends it (closed: the first three points again); the pen moves to the
    // last point but one, where the curve ends.
    void Finish(bool close, Vec2& pen) {
        if (count_ >= 4) {
            if (close)
                for (const Vec2 p : {first_[0], first_[1], first_[2]}) Add(p);
            pen = last_[2];
        }
        count_ = 0;
    }
    Path* out = nullptr;

  private:
    void Piece() {
        const Vec2 p0 = last_[0], p1 = last_[1], p2 = last_[2], p3 = last_[3];
        if (count_ == 4) out->LineTo({(p0.x + 4 * p1.x + p2.x) / 6, (p0.y + 4 * p1.y + p2.y) / 6});
        out->CubicTo({(2 * p1.x + p2.x) / 3, (2 * p1.y + p2.y) / 3},
                     {(p1.x + 2 * p2.x) / 3, (p1.y + 2 * p2.y) / 3},
                     {(p1.x + 4 * p2.x + p3.x) / 6, (p1.y + 4 * p2.y + p3.y) / 6});
    }
    Vec2 first_[3];
    Vec2 last_[4];
    std::size_t count_ = 0;
};

}  // namespace

void DrawingToPath(const subtitles::PathView& drawing, Path& out) {
    out.Clear();
    bool open = false;
    Vec2 pen;
    Spline spline;  // the spline in progress, from the pen
    spline.out = &out;
    for (const subtitles::PathCommand& command : drawing.commands) {
        if (command.first + command.count > drawing.points.size()) break;
        const subtitles::Point* p = drawing.points.data() + command.first;
        using subtitles::PathVerb;
        if (command.verb != PathVerb::SplineExtend && command.verb != PathVerb::SplineClose)
            spline.Finish(false, pen);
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
                if (!spline.Active()) spline.Start(pen);
                for (std::uint32_t i = 0; i < command.count; ++i) spline.Add(V(p[i]));
                break;
            case PathVerb::SplineClose:
                spline.Finish(true, pen);
                break;
        }
    }
    spline.Finish(false, pen);
    if (open) out.Close();
}

}  // namespace render
