// Script drawings (\p, vector \clip) as renderer paths.
#pragma once

#include "render/outline.h"
#include "subtitles/drawing.h"

namespace render {

// The drawing's figures in its own units: m closes the figure before, n does
// not, l lines, b cubic Béziers, s/p a uniform cubic B-spline from the pen
// (turned into Béziers), c closes the spline. Replaces `out`.
void DrawingToPath(const subtitles::PathView& drawing, Path& out);

}  // namespace render
