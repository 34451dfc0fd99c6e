/*
 * Turns a laid-out cue into parts, each holding the fill and border coverage of one run of equally
 * styled glyphs on a line, or the box behind a line. Build walks the lines and sends each inked
 * run down one of two paths: Cached assembles rasters from the glyph cache, while Direct
 * rasterizes the outlines for this frame. Blur and the karaoke split are then applied, and parts
 * left empty are given back. The rasterizer, the list of placed glyphs and the blur scratch are
 * shared by all runs, so each run is finished before the next begins.
 */
#include "render/compose.h"

#include <algorithm>
#include <cmath>

#include "frames/simd.h"

namespace render {
namespace {

Path RectanglePath(double left, double top, double right, double bottom) {
    Path p;
    p.MoveTo({left, top});
    p.LineTo({right, top});
    p.LineTo({right, bottom});
    p.LineTo({left, bottom});
    p.Close();
    return p;
}

// Glyph bitmaps into a run's: coverage adds up (saturating) where glyphs
// touch, borders take the maximum. 16 pixels at a time where SSE2 is there.
template <bool kMax>
void Combine(Bitmap& to, const Bitmap& from, int dx, int dy) {
    // The area is in the target's coordinates and clipped to it, so a glyph that sticks out loses
    // its outer pixels.
    const Rect area = from.rect.Moved(dx, dy).Intersect(to.rect);
    const int w = area.Width();
    [[maybe_unused]] const bool sse2 = frames::ActiveSimdLevel() >= frames::SimdLevel::Sse2;
    for (int y = area.top; y < area.bottom; ++y) {
        // Both offsets lead to the same pixel. A source whose rect starts at -2, moved by dx = 10
        // into a target starting at 0, gives area.left = 8: source offset 0, target offset 8.
        const std::uint8_t* s = from.Row(y - dy) + (area.left - dx - from.rect.left);
        std::uint8_t* d = to.Row(y) + (area.left - to.rect.left);
        int x = 0;
#if FRAMES_SSE2
        if (sse2)
            for (; x + 16 <= w; x += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
                __m128i* at = reinterpret_cast<__m128i*>(d + x);
                const __m128i b = _mm_loadu_si128(at);
                // The saturating add and the byte maximum give the same results as the scalar loop
                // below, which finishes the last w % 16 pixels or does the whole row without SSE2.
                _mm_storeu_si128(at, kMax ? _mm_max_epu8(a, b) : _mm_adds_epu8(a, b));
            }
#endif
        for (; x < w; ++x)
            d[x] =
                kMax ? std::max(d[x], s[x]) : static_cast<std::uint8_t>(std::min(255, d[x] + s[x]));
    }
}

void AddSaturating(Bitmap& to, const Bitmap& from, int dx, int dy) {
    Combine<false>(to, from, dx, dy);
}
void AddMax(Bitmap& to, const Bitmap& from, int dx, int dy) { Combine<true>(to, from, dx, dy); }

// Glyphs past this many pixels per em are drawn straight into the frame's
// limits rather than cached whole.
constexpr double kMaxCachedEm = 400;
constexpr double kMaxCachedDrawingSide = 4096;
// The area limit is the tighter one for squarish drawings: 4096 by 1024 pixels passes, 4096 by
// 4096 does not, though its sides do.
constexpr double kMaxCachedDrawingArea = 4096.0 * 1024;

// Border widths are read through here so that negative or oversized ones never reach the dilation
// or the cache key.
double Border(const RunStyle& s, bool x) {
    return std::clamp(x ? s.borderX : s.borderY, 0.0, kMaxBorder);
}

void Soften(const RunStyle& style, Bitmap& bitmap, BlurScratch& scratch) {
    EdgeBlur(bitmap, std::clamp(style.edgeBlur, 0, kMaxEdgeBlur), scratch);
    GaussianBlur(bitmap, std::clamp(style.blur, 0.0, kMaxBlur), scratch);
}

}  // namespace

// Read from right to left: the outline in ems is scaled to its size, moved to the pen, and only
// then put through the style's transform.
Matrix3 GlyphMatrix(const RunStyle& style, Vec2 pen) {
    return TransformMatrix(style.transform) * Matrix3::Translate(pen.x, pen.y) *
           Matrix3::Scale(style.emX, style.emY);
}

// False sends the run to Direct. True also promises that the cache knows the drawing, which Cached
// relies on when it uses the lookup without a check.
bool CueComposer::CachedDrawing(const LaidGlyph& glyph, const RunStyle& style, Vec2 block) const {
    const GlyphCache::DrawingGlyph* kept = glyphs_.FindDrawing(glyph.drawing);
    if (!kept) return false;
    // Its whole raster is kept, not only what the frame shows: only for drawings
    // of a few screens at most.
    const Matrix3 m = GlyphMatrix(style, block);
    const double w = kept->right - kept->left, h = kept->bottom - kept->top;
    // The size of the box around the transformed drawing; the translation plays no part. A 100 by
    // 100 drawing turned by 45 degrees comes to about 141 by 141.
    const double pw = std::fabs(m.m[0]) * w + std::fabs(m.m[1]) * h;
    const double ph = std::fabs(m.m[3]) * w + std::fabs(m.m[4]) * h;
    return pw <= kMaxCachedDrawingSide && ph <= kMaxCachedDrawingSide &&
           pw * ph <= kMaxCachedDrawingArea;
}

// Puts the whole run into the rasterizer as one shape and fills it once. This path also serves
// what the cache path does not: perspective, very large text, underline and strike-out.
void CueComposer::Direct(const TextLayout& layout, const RunStyle& style, const Matrix3& transform,
                         Vec2 block, std::uint32_t line, std::uint32_t first, std::uint32_t end,
                         const Rect& limits, Part& part) {
    const LaidLine& l = layout.lines[line];
    // The pen origin is on the baseline: the line's top plus its ascent.
    const Vec2 base{block.x + l.x, block.y + l.y + l.ascent};
    const Matrix3 scale = Matrix3::Scale(style.emX, style.emY);
    rasterizer_.Reset();
    for (std::uint32_t g = first; g < end; ++g) {
        const LaidGlyph& glyph = layout.glyphs[g];
        if (glyph.blank) continue;
        rasterizer_.Add(glyph.drawing ? *glyph.drawing : glyphs_.Outline(glyph.ref),
                        transform * Matrix3::Translate(base.x + glyph.x, base.y + glyph.y) * scale);
    }
    // Underline and strike-out across the run, spaces included.
    const double from = layout.glyphs[first].x;
    const double to = layout.glyphs[end - 1].x + layout.glyphs[end - 1].advance;
    // Without the em scale, unlike the glyphs' matrix: the line metrics are multiplied by emY
    // themselves, in a space where y = 0 is the baseline and grows downwards.
    const Matrix3 toFrame = transform * Matrix3::Translate(base.x, base.y);
    const FaceMetrics& m = style.metrics;
    if (style.underline)
        rasterizer_.Add(RectanglePath(from, m.underlinePosition * style.emY, to,
                                      (m.underlinePosition + m.underlineThickness) * style.emY),
                        toFrame);
    // The strike-out position counts upwards from the baseline, hence the minus: position 0.3,
    // thickness 0.05 and emY 100 give a bar from -30 to -25.
    if (style.strikeOut)
        rasterizer_.Add(RectanglePath(from, -m.strikeOutPosition * style.emY, to,
                                      (-m.strikeOutPosition + m.strikeOutThickness) * style.emY),
                        toFrame);
    // Ink just outside the limits can still throw its border into them, so the fill is kept that
    // much further out. Rounding up covers fractional widths (1.2 needs 2 pixels), while the
    // dilation gets the exact width.
    const int bx = static_cast<int>(std::ceil(Border(style, true)));
    const int by = static_cast<int>(std::ceil(Border(style, false)));
    rasterizer_.Fill(rasterizer_.Bounds().Intersect(limits.Grown(bx, by)), part.fill);
    if (bx > 0 || by > 0)
        dilation_.Apply(part.fill, Border(style, true), Border(style, false), part.border);
}

// Works in two passes: the first places the glyphs and gathers their extent, the second draws them
// into bitmaps of that size. The transform must be affine and the drawings must have passed
// CachedDrawing.
void CueComposer::Cached(const TextLayout& layout, const RunStyle& style, const Matrix3& transform,
                         Vec2 block, std::uint32_t line, std::uint32_t first, std::uint32_t end,
                         const Rect& limits, bool keep, Part& part) {
    const LaidLine& l = layout.lines[line];
    const double bx = Border(style, true), by = Border(style, false);
    const bool bordered = bx > 0 || by > 0;
    placed_.clear();
    Rect fillRect, borderRect;
    // GlyphMatrix of an affine transform: the same linear part for every
    // glyph of the run, the pen moved by the transform.
    const double* t = transform.m;
    // The scale multiplies columns, x by emX and y by emY. Pen positions are left out, so one
    // shape serves the whole run.
    const double linear[4] = {t[0] * style.emX, t[1] * style.emY, t[3] * style.emX,
                              t[4] * style.emY};
    const GlyphCache::Shape shape = GlyphCache::ShapeOf(linear, bx, by);
    for (std::uint32_t g = first; g < end; ++g) {
        const LaidGlyph& glyph = layout.glyphs[g];
        if (glyph.blank) continue;
        const double x = block.x + l.x + glyph.x, y = block.y + l.y + l.ascent + glyph.y;
        const Vec2 pen{t[0] * x + t[1] * y + t[2], t[3] * x + t[4] * y + t[5]};
        const GlyphRef ref = glyph.drawing ? glyphs_.FindDrawing(glyph.drawing)->ref : glyph.ref;
        const GlyphCache::Placed p = glyphs_.Get(ref, shape, pen);
        const Rect f = p.raster->fill.rect.Moved(p.dx, p.dy);
        // With a border the glyph is kept even when its fill is outside, since the border may
        // reach in.
        if (f.Intersect(limits).Empty() && !bordered) continue;
        placed_.push_back(p);
        fillRect = fillRect.Union(f);
        if (bordered) borderRect = borderRect.Union(p.raster->border.rect.Moved(p.dx, p.dy));
    }
    // A lone glyph needs no bitmap of its own: the part points at the cache's raster and its
    // offset. That raster is not clipped to the limits and must not be written to, which is why
    // Build passes keep as false for a run it will blur.
    if (keep && placed_.size() == 1) {
        part.kept = placed_[0].raster;
        part.keptDx = placed_[0].dx;
        part.keptDy = placed_[0].dy;
        return;
    }
    // Fill and border share one area, so their pixels line up.
    const Rect area = (bordered ? borderRect.Union(fillRect) : fillRect).Intersect(limits);
    part.fill.Reset(area);
    if (bordered) part.border.Reset(area);
    // Fills add because neighbours each cover a share of a common edge pixel; borders overlap
    // widely, and adding them would thicken their soft edges.
    for (const GlyphCache::Placed& p : placed_) {
        AddSaturating(part.fill, p.raster->fill, p.dx, p.dy);
        if (bordered) AddMax(part.border, p.raster->border, p.dx, p.dy);
    }
}

void CueComposer::Build(const TextLayout& layout, std::span<const RunStyle> styles, Vec2 block,
                        bool opaqueBox, const Rect& limits, std::vector<Part>& parts) {
    // Parts and their bitmaps are reused from the last call: a warm cue allocates little.
    std::size_t used = 0;
    // The reference holds only until the next take, which may grow the vector and move the parts.
    // Every field is set anew because the slot may carry the last call's values; an infinite
    // sungToX means all of it counts as sung.
    auto take = [&]() -> Part& {
        if (used == parts.size()) parts.emplace_back();
        Part& p = parts[used++];
        p.style = 0;
        p.box = false;
        p.shadow = true;
        p.sungToX = std::numeric_limits<double>::infinity();
        p.fill.Reset({});
        p.border.Reset({});
        p.kept = nullptr;
        return p;
    };
    for (std::uint32_t li = 0; li < layout.lines.size(); ++li) {
        const LaidLine& line = layout.lines[li];
        if (opaqueBox && line.end > line.first && line.width > 0) {
            // The line's first glyph decides the style of the whole box, and its border widths
            // serve as padding.
            const RunStyle& style = styles[layout.glyphs[line.first].style];
            Part& box = take();
            box.style = layout.glyphs[line.first].style;
            box.box = true;
            const double bx = Border(style, true), by = Border(style, false);
            const Path path = RectanglePath(block.x + line.x - bx, block.y + line.y - by,
                                            block.x + line.x + line.width + bx,
                                            block.y + line.y + line.ascent + line.descent + by);
            rasterizer_.Reset();
            rasterizer_.Add(path, TransformMatrix(style.transform));
            rasterizer_.Fill(rasterizer_.Bounds().Intersect(limits), box.fill);
        }
        for (std::uint32_t g = line.first; g < line.end;) {
            const std::uint32_t styleIndex = layout.glyphs[g].style;
            std::uint32_t end = g + 1;
            while (end < line.end && layout.glyphs[end].style == styleIndex) ++end;
            Part& part = take();
            part.style = styleIndex;
            part.shadow = !opaqueBox;
            // A copy, because the box has already used up the border width and the text on it is
            // drawn without one.
            RunStyle style = styles[styleIndex];
            if (opaqueBox) style.borderX = style.borderY = 0;
            const Matrix3 transform = TransformMatrix(style.transform);
            const bool affine = transform.Affine();
            const bool huge = std::max(std::fabs(style.emX), std::fabs(style.emY)) > kMaxCachedEm;
            // A line under or through blanks is still ink, so a run of spaces can need drawing.
            bool inked = style.underline || style.strikeOut;
            bool drawing = false;  // one not kept by the cache, or too big to keep
            for (std::uint32_t k = g; k < end; ++k) {
                inked = inked || !layout.glyphs[k].blank;
                drawing = drawing || (layout.glyphs[k].drawing &&
                                      !CachedDrawing(layout.glyphs[k], style, block));
            }
            // Blurred bitmaps are the part's own: the cache's are shown as they are.
            const bool soft = style.edgeBlur > 0 || style.blur > 0;
            // A run with nothing to draw skips both paths; its bitmaps stay empty and its slot is
            // given back below.
            if (inked) {
                if (affine && !huge && !drawing && !style.underline && !style.strikeOut)
                    Cached(layout, style, transform, block, li, g, end, limits, !soft, part);
                else
                    Direct(layout, style, transform, block, li, g, end, limits, part);
            }
            // The blur softens the border where there is one, else the text.
            if (soft && !part.border.Empty())
                Soften(style, part.border, blur_);
            else if (soft)
                Soften(style, part.fill, blur_);
            if (style.karaoke != Karaoke::None) {
                const LaidGlyph& a = layout.glyphs[g];
                const LaidGlyph& b = layout.glyphs[end - 1];
                const double y = block.y + line.y + line.ascent;
                // Only the x of the two ends is kept, taken at the baseline, so the sweep's edge
                // is upright in the frame even where the text is turned.
                const double x0 = transform.Apply({block.x + line.x + a.x, y}).x;
                const double x1 = transform.Apply({block.x + line.x + b.x + b.advance, y}).x;
                const double sung = std::clamp(style.karaokeSung, 0.0, 1.0);
                // With ends at 100 and 300 and a quarter sung, the edge is at 150. The other modes
                // switch the whole run at once, from minus infinity to plus infinity as soon as
                // sung exceeds 0.
                if (style.karaoke == Karaoke::Sweep)
                    part.sungToX = x0 + (x1 - x0) * sung;
                else if (sung <= 0)
                    part.sungToX = -part.sungToX;  // nothing sung yet
            }
            // The slot is handed to the next take, which clears it; this has to wait until nothing
            // more is written to part.
            if (part.Fill().Empty() && part.Border().Empty()) --used;
            g = end;
        }
    }
    // Drops the parts left over from an earlier call that needed more of them.
    parts.resize(used);
}

}  // namespace render
