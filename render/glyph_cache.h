// Glyph outlines and their rasterised fills and borders, kept between frames:
// a cue that changes every frame mostly reuses glyphs it drew before.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "render/bitmap.h"
#include "render/dilation.h"
#include "render/font_provider.h"
#include "render/outline.h"
#include "render/rasterizer.h"
#include "subtitles/drawing.h"

namespace render {

class GlyphCache {
  public:
    explicit GlyphCache(FontProvider& fonts) : fonts_(fonts) {}

    // The outline in ems, from the provider the first time.
    const Path& Outline(GlyphRef glyph);

    struct Raster {
        Bitmap fill;    // in pixels, the pen at the origin's integer part
        Bitmap border;  // fill grown by the border radii
    };
    // The linear part of a glyph's map (pixels per em, rows x and y) rounded
    // to 1/1024 pixel per em, and its border radii to 1/16 pixel: what the
    // glyphs of a run share, made once per run.
    struct Shape {
        std::int32_t linear[4];
        std::int32_t border[2];
    };
    static Shape ShapeOf(const double linear[4], double borderX, double borderY);

    // The glyph's fill (and border, when a radius is set) in that shape with
    // the pen at `pen` (pixels), rounded to 1/8 pixel; the bitmaps are to be
    // moved by the pen's whole pixels. Valid until the next Trim.
    struct Placed {
        const Raster* raster = nullptr;
        int dx = 0;
        int dy = 0;
    };
    Placed Get(GlyphRef glyph, const Shape& shape, Vec2 pen);

    // A drawing (\\p) as a path in its own units, built the first time it is
    // seen: the path stays where it is until the next Trim, and its rasters
    // are kept like a glyph's.
    const Path& Drawing(const subtitles::PathView& drawing);
    struct DrawingGlyph {
        GlyphRef ref;
        double left = 0, top = 0, right = 0, bottom = 0;  // its points' box
    };
    // The glyph a path from Drawing() is kept as; null for any other path.
    const DrawingGlyph* FindDrawing(const Path* path) const;

    // Drops everything once the rasters use more than the budget; call between frames.
    void Trim(std::size_t budgetBytes = 64u << 20);

  private:
    struct Key {
        std::uint64_t glyph;  // face << 32 | glyph index
        std::int32_t linear[4];
        std::int32_t border[2];
        std::uint8_t phase[2];
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    FontProvider& fonts_;
    std::unordered_map<std::uint64_t, Path> outlines_;
    std::unordered_map<Key, Raster, KeyHash> rasters_;
    struct KnownDrawing {
        subtitles::Path source;
        const Path* path = nullptr;
    };
    std::unordered_map<std::uint64_t, KnownDrawing> drawings_;  // by the source's hash
    std::unordered_map<const Path*, DrawingGlyph> drawingGlyphs_;
    std::uint32_t nextDrawing_ = 0;
    std::size_t drawingBytes_ = 0;
    std::size_t bytes_ = 0;
    Rasterizer rasterizer_;
    Dilation dilation_;
};

}  // namespace render
