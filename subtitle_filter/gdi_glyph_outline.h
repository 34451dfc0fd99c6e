// A glyph's outline as GDI gives it (GetGlyphOutlineW, GGO_NATIVE | GGO_UNHINTED)
// turned into the renderer's path.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "render/outline.h"

namespace subtitle_filter {

// The outline of glyph index `glyph` of the font selected into `dc`, divided by
// `pixelsPerEm` (the font's height) and with y pointing down. Replaces `out`; empty for a blank
// glyph or when GDI has no outline. `buffer` is scratch space kept by the caller.
void ReadGlyphOutline(HDC dc, std::uint32_t glyph, double pixelsPerEm, render::Path& out,
                      std::vector<std::uint8_t>& buffer);

// The records of a GGO_NATIVE buffer (TTPOLYGONHEADER contours of TTPOLYCURVE
// lines, quadratic and cubic splines) as a path, scaled by `scale`, y negated.
// Stops at the first malformed record.
void ParseNativeOutline(const std::uint8_t* data, std::size_t size, double scale,
                        render::Path& out);

}  // namespace subtitle_filter
