#include "render/placement.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

using subtitles::Document;
using subtitles::EvaluatedCue;

int Alignment(const EvaluatedCue& cue) { return std::clamp(cue.alignment, 1, 9); }

double Finite(double v, double limit) {
    return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0;
}

// The block with its border room, as collisions see it.
struct Box {
    double left, top, right, bottom;
};
Box BoxOf(const PlacedCue& d) {
    return {d.block.x - d.edge, d.block.y - d.edge, d.block.x + d.width + d.edge,
            d.block.y + d.height + d.edge};
}

// Blocks closer than this count as touching, not overlapping: stacked levels
// meet exactly, but for rounding.
constexpr double kTouching = 0.5;

bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right - kTouching && b.left < a.right - kTouching &&
           a.top < b.bottom - kTouching && b.top < a.bottom - kTouching;
}

// Past this many cues (more than a frame of the filter ever shows), the rest
// keep their stacked places: moving each past the others costs the square.
constexpr std::size_t kMaxColliding = 64;

// A cue placed by its margins that still lies over one placed before it in
// its layer (of another alignment, or stacked by a level's guessed height) is
// moved away from its edge until it lies over none; the earlier stays, as
// libass draws them. One pushed past the far edge is left out.
void MoveApart(std::span<PlacedCue> cues, int frameHeight) {
    const std::size_t count = std::min(cues.size(), kMaxColliding);
    for (std::size_t k = 0; k < count; ++k) {
        PlacedCue& d = cues[k];
        if (d.cue->position || d.hidden) continue;
        const bool up = AlignmentRow(*d.cue) == 0;
        bool moved = false;
        // Each move passes one block and never comes back, so this ends.
        for (std::size_t pass = 0; pass <= k; ++pass) {
            bool clear = true;
            for (std::size_t j = 0; j < k; ++j) {
                const PlacedCue& o = cues[j];
                if (o.cue->position || o.hidden || o.cue->layer != d.cue->layer) continue;
                const Box a = BoxOf(d), b = BoxOf(o);
                if (!Overlap(a, b)) continue;
                d.block.y += up ? b.top - a.bottom : b.bottom - a.top;
                clear = false;
                moved = true;
            }
            if (clear) break;
        }
        const Box a = BoxOf(d);
        if (moved && (up ? a.top < 0 : a.bottom > frameHeight)) d.hidden = true;
    }
}

}  // namespace

bool HasOwnSpace(const Document& d) {
    return d.format == subtitles::SubtitleFormat::SubStationAlpha ||
           d.format == subtitles::SubtitleFormat::AdvancedSubStationAlpha;
}

ScriptSpace SpaceFor(const Document& document, int frameWidth, int frameHeight) {
    const int resX = document.playResX > 0 ? document.playResX : subtitles::kReferenceWidth;
    const int resY = document.playResY > 0 ? document.playResY : subtitles::kReferenceHeight;
    ScriptSpace space;
    if (HasOwnSpace(document)) {
        // The script's own space is stretched onto the picture (its text is
        // not: it keeps its shape, tied to the height).
        space.sx = static_cast<double>(frameWidth) / resX;
        space.sy = static_cast<double>(frameHeight) / resY;
    } else {
        // No space of their own: keep the text's size relative to the height
        // whatever the aspect ratio, and centre the reference horizontally.
        space.sx = space.sy = static_cast<double>(frameHeight) / resY;
        space.x0 = (frameWidth - resX * space.sx) / 2;
    }
    return space;
}

int AlignmentColumn(const EvaluatedCue& cue) { return (Alignment(cue) - 1) % 3; }
int AlignmentRow(const EvaluatedCue& cue) { return (Alignment(cue) - 1) / 3; }

void Place(std::span<PlacedCue> cues, const ScriptSpace& space, int frameWidth, int frameHeight) {
    for (PlacedCue& d : cues) {
        d.hidden = false;
        const EvaluatedCue& cue = *d.cue;
        const int column = AlignmentColumn(cue);
        const int row = AlignmentRow(cue);
        const double w = d.width, h = d.height;
        double x = 0, y = 0;
        if (cue.position) {
            // Where the script puts it, even partly or wholly outside the picture.
            Vec2 anchor = space.At(*cue.position);
            anchor = {Finite(anchor.x, 1e7), Finite(anchor.y, 1e7)};
            x = column == 0 ? anchor.x : column == 1 ? anchor.x - w / 2 : anchor.x - w;
            y = row == 2 ? anchor.y : row == 1 ? anchor.y - h / 2 : anchor.y - h;
        } else {
            // The edge the alignment names sits at its margin, the middle between
            // them, and nothing pulls the block back inside the picture: a line
            // too wide runs off the other side (as libass draws it).
            const double left = cue.margins.left * space.sx;
            const double right = frameWidth - cue.margins.right * space.sx;
            const double vertical = cue.margins.vertical * space.sy;
            x = column == 0 ? left : column == 1 ? (left + right - w) / 2 : right - w;
            y = row == 2 ? vertical : row == 1 ? (frameHeight - h) / 2 : frameHeight - vertical - h;
            // Stacked cues move away from the anchored edge by the height of the
            // levels below them; a level no longer shown keeps its place.
            double offset = 0;
            for (int level = 0; level < std::min(cue.stackLevel, 64); ++level) {
                double below = h + 2 * d.edge;
                for (const PlacedCue& other : cues) {
                    const EvaluatedCue& o = *other.cue;
                    if (&other != &d && !o.position && Alignment(o) == Alignment(cue) &&
                        o.layer == cue.layer && o.stackLevel == level)
                        below = other.height + 2 * other.edge;
                }
                offset += below;
            }
            y += row == 0 ? -offset : offset;
            // A level past the far edge is left out: moved back inside, it would
            // lie over the levels below it.
            d.hidden = offset > 0 && (row == 0 ? y - d.edge < 0 : y + h + d.edge > frameHeight);
        }
        d.block = {x, y};
    }
    MoveApart(cues, frameHeight);
    for (PlacedCue& d : cues) {
        const EvaluatedCue& cue = *d.cue;
        const int column = AlignmentColumn(cue);
        const int row = AlignmentRow(cue);
        // Rotations turn about \org, else about the point the alignment anchors to.
        d.origin = {d.block.x + (column == 0   ? 0
                                 : column == 1 ? d.width / 2
                                               : d.width),
                    d.block.y + (row == 2   ? 0
                                 : row == 1 ? d.height / 2
                                            : d.height)};
        if (cue.origin) {
            d.origin = space.At(*cue.origin);
            d.origin = {Finite(d.origin.x, 1e7), Finite(d.origin.y, 1e7)};
        }
        d.block = {std::round(d.block.x), std::round(d.block.y)};
    }
}

}  // namespace render
