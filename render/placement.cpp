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
        Vec2 anchor;
        if (cue.position) {
            // Where the script puts it, even partly or wholly outside the picture.
            anchor = space.At(*cue.position);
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
            anchor = {x + (column == 0   ? 0
                           : column == 1 ? w / 2
                                         : w),
                      y + (row == 2   ? 0
                           : row == 1 ? h / 2
                                      : h)};
        }
        d.block = {std::round(x), std::round(y)};
        // Rotations turn about \org, else about the point the alignment anchors to.
        d.origin = anchor;
        if (cue.origin) {
            d.origin = space.At(*cue.origin);
            d.origin = {Finite(d.origin.x, 1e7), Finite(d.origin.y, 1e7)};
        }
    }
}

}  // namespace render
