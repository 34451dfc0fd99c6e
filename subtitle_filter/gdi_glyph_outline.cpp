/*
 * Fetches a glyph's outline from GDI and turns its bytes into a path in ems. The bytes are a chain
 * of contours, each a header with a start point followed by records of lines or curves;
 * ParseNativeOutline walks them by their stated lengths, checking each against what is left.
 * Points are scaled and flipped vertically as they are read.
 */
#include "subtitle_filter/gdi_glyph_outline.h"

#include <cstring>

namespace subtitle_filter {
namespace {

// GDI's outlines are limited in size by its 16.16 coordinates; anything beyond
// this is no glyph we could draw.
constexpr DWORD kMaxOutlineBytes = 4u << 20;

// The fraction is unsigned and adds to the signed whole part: -1.5 is stored as -2 and 32768.
double ToDouble(const FIXED& value) { return value.value + value.fract / 65536.0; }

// GDI's y grows upwards and the path's downwards: y = 1024 at a scale of 1/2048 becomes -0.5.
render::Vec2 ToVec(const POINTFX& point, double scale) {
    return {ToDouble(point.x) * scale, -ToDouble(point.y) * scale};
}

}  // namespace

// A malformed record ends the parse at once; what was read before it stays in the path, so the
// last contour may be left open.
void ParseNativeOutline(const std::uint8_t* data, std::size_t size, double scale,
                        render::Path& out) {
    out.Clear();
    std::size_t at = 0;
    while (at + sizeof(TTPOLYGONHEADER) <= size) {
        TTPOLYGONHEADER header;
        // Copied out because the byte buffer promises no alignment for the structure.
        std::memcpy(&header, data + at, sizeof header);
        if (header.dwType != TT_POLYGON_TYPE || header.cb < sizeof header ||
            header.cb > size - at) {
            return;
        }
        const std::size_t end = at + header.cb;
        const render::Vec2 start = ToVec(header.pfxStart, scale);
        out.MoveTo(start);
        render::Vec2 current = start;
        std::size_t curveAt = at + sizeof header;
        // Measured up to apfx, as sizeof(TTPOLYCURVE) would already count one point.
        while (curveAt + offsetof(TTPOLYCURVE, apfx) <= end) {
            WORD type = 0;
            WORD count = 0;
            std::memcpy(&type, data + curveAt + offsetof(TTPOLYCURVE, wType), sizeof type);
            std::memcpy(&count, data + curveAt + offsetof(TTPOLYCURVE, cpfx), sizeof count);
            const std::size_t pointsAt = curveAt + offsetof(TTPOLYCURVE, apfx);
            if (count == 0 || pointsAt + count * sizeof(POINTFX) > end) return;
            auto point = [&](std::size_t i) {
                POINTFX p;
                std::memcpy(&p, data + pointsAt + i * sizeof(POINTFX), sizeof p);
                return ToVec(p, scale);
            };
            if (type == TT_PRIM_LINE) {
                for (std::size_t i = 0; i < count; ++i) out.LineTo(current = point(i));
            } else if (type == TT_PRIM_QSPLINE) {
                // Off-curve controls; between two of them lies an implied on-curve
                // point halfway, and the last point is on the curve.
                for (std::size_t i = 0; i + 1 < count; ++i) {
                    const render::Vec2 control = point(i);
                    // With points A, B, C the first curve has control A and ends halfway between A
                    // and B; the second has control B and ends at C.
                    const render::Vec2 next = i + 2 < count
                                                  ? render::Vec2{(control.x + point(i + 1).x) / 2,
                                                                 (control.y + point(i + 1).y) / 2}
                                                  : point(i + 1);
                    out.QuadTo(control, next);
                    current = next;
                }
                // A single point never enters the loop above, so it is joined by a line.
                if (count == 1) out.LineTo(current = point(0));
            } else if (type == TT_PRIM_CSPLINE) {
                // Three points make one cubic and leftovers become lines: seven points give two
                // cubics and one line.
                std::size_t i = 0;
                for (; i + 3 <= count; i += 3)
                    out.CubicTo(point(i), point(i + 1), current = point(i + 2));
                for (; i < count; ++i) out.LineTo(current = point(i));
            } else {
                return;
            }
            curveAt = pointsAt + count * sizeof(POINTFX);
        }
        // Exact comparison works here because both ends come from the same fixed-point conversion.
        if (!(current == start)) out.LineTo(start);
        out.Close();
        at = end;
    }
}

void ReadGlyphOutline(HDC dc, std::uint32_t glyph, double pixelsPerEm, render::Path& out,
                      std::vector<std::uint8_t>& buffer) {
    out.Clear();
    // FIXED stores the fraction first, so {0, 1} is 1.0.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    const UINT format = GGO_NATIVE | GGO_UNHINTED | GGO_GLYPH_INDEX;
    GLYPHMETRICS metrics{};
    // Without a buffer the call only reports the size needed. It is 0 for a blank glyph such as a
    // space, which leaves the path empty.
    const DWORD size = GetGlyphOutlineW(dc, glyph, format, &metrics, 0, nullptr, &identity);
    if (size == GDI_ERROR || size == 0 || size > kMaxOutlineBytes) return;
    buffer.resize(size);
    if (GetGlyphOutlineW(dc, glyph, format, &metrics, size, buffer.data(), &identity) == GDI_ERROR)
        return;
    ParseNativeOutline(buffer.data(), size, 1.0 / pixelsPerEm, out);
}

}  // namespace subtitle_filter
