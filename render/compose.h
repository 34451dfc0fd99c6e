// One laid-out cue turned into coverage: each run's fill and border, and boxes.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "render/bitmap.h"
#include "render/blur.h"
#include "render/glyph_cache.h"
#include "render/layout.h"
#include "render/paint.h"
#include "render/run_style.h"

namespace render {

// A bitmap moved by (dx, dy) into frame pixels.
struct PlacedBitmap {
    const Bitmap* bitmap = nullptr;
    int dx = 0;
    int dy = 0;
    bool Empty() const { return bitmap->Empty(); }
};

// The glyphs of one run on one line (or one line's opaque box), in frame pixels.
struct Part {
    std::uint32_t style = 0;
    bool box = false;    // BorderStyle 3: painted as the border, in the outline colour
    bool shadow = true;  // text over a box casts none: the box does
    Bitmap fill;
    Bitmap border;  // empty without a border
    // Karaoke: the primary colour shows left of this frame x, the secondary
    // right of it (the column it falls in takes both, by its share).
    double sungToX = std::numeric_limits<double>::infinity();
    // A run of one cached glyph (or drawing) that needs nothing done to it is
    // shown from the cache's own bitmaps, moved by (keptDx, keptDy), rather
    // than copied into fill and border. Valid until the cache's next Trim.
    const GlyphCache::Raster* kept = nullptr;
    int keptDx = 0;
    int keptDy = 0;

    PlacedBitmap Fill() const {
        return kept ? PlacedBitmap{&kept->fill, keptDx, keptDy} : PlacedBitmap{&fill};
    }
    PlacedBitmap Border() const {
        return kept ? PlacedBitmap{&kept->border, keptDx, keptDy} : PlacedBitmap{&border};
    }
};

class CueComposer {
  public:
    explicit CueComposer(GlyphCache& glyphs) : glyphs_(glyphs) {}

    // Builds the parts of a cue laid out in `layout`, its block's top-left at
    // `block` in the frame. Ink outside `limits` is not drawn (huge text and
    // long lines stay cheap); `opaqueBox` draws boxes in place of borders.
    void Build(const TextLayout& layout, std::span<const RunStyle> styles, Vec2 block,
               bool opaqueBox, const Rect& limits, std::vector<Part>& parts);

  private:
    // Whether a drawing is drawn through the glyph cache.
    bool CachedDrawing(const LaidGlyph& glyph, const RunStyle& style, Vec2 block) const;
    // `transform` is TransformMatrix of the run's style, made once per run.
    void Direct(const TextLayout& layout, const RunStyle& style, const Matrix3& transform,
                Vec2 block, std::uint32_t line, std::uint32_t first, std::uint32_t end,
                const Rect& limits, Part& part);
    // `keep`: a run of one glyph may show the cache's bitmaps (see Part::kept).
    void Cached(const TextLayout& layout, const RunStyle& style, const Matrix3& transform,
                Vec2 block, std::uint32_t line, std::uint32_t first, std::uint32_t end,
                const Rect& limits, bool keep, Part& part);
    GlyphCache& glyphs_;
    Rasterizer rasterizer_;
    Dilation dilation_;
    BlurScratch blur_;
    std::vector<GlyphCache::Placed> placed_;
};

// The map of a glyph's ems to the frame: its style's rotation and shear about
// the origin after the pen position and the em scale.
Matrix3 GlyphMatrix(const RunStyle& style, Vec2 pen);

}  // namespace render
