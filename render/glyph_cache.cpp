/*
 * Turns glyphs and vector drawings into outlines and then into bitmaps, keeping both for later
 * frames. Get rounds the pen to a subpixel phase and looks up the raster; on a miss it takes the
 * path from Outline, fills it, grows the border and stores the result. Drawing puts its paths into
 * the same outline map under a reserved face, so the ref from FindDrawing goes through Get like
 * any glyph. References and pointers handed out stay valid as the maps grow, because their nodes
 * don't move, but Trim ends them.
 */
#include "render/glyph_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "render/drawing_path.h"

namespace render {
namespace {

// Drawings are kept under a face no provider gives out.
constexpr FaceId kDrawingFace = 0xFFFFFFFFu;

// Hashes the points by their bits. Fields that overlap in the packed command only cause
// collisions, which Same sorts out. The last shift brings high bits down, since multiplying
// carries changes only upwards.
std::uint64_t HashOf(const subtitles::PathView& d) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    for (const subtitles::PathCommand& c : d.commands)
        mix(static_cast<std::uint64_t>(c.verb) | std::uint64_t{c.first} << 8 |
            std::uint64_t{c.count} << 36);
    for (const subtitles::Point& p : d.points) {
        mix(std::bit_cast<std::uint64_t>(p.x));
        mix(std::bit_cast<std::uint64_t>(p.y));
    }
    return h ^ (h >> 31);
}

bool Same(const subtitles::Path& kept, const subtitles::PathView& d) {
    return std::equal(kept.commands.begin(), kept.commands.end(), d.commands.begin(),
                      d.commands.end()) &&
           std::equal(kept.points.begin(), kept.points.end(), d.points.begin(), d.points.end());
}

// Drawings kept past this many bytes of points are dropped at the next Trim.
constexpr std::size_t kDrawingBudget = 16u << 20;

// Widens `b` with empty columns on the right to a multiple of 16: a cue adds
// its glyphs 16 columns at a time, and a glyph ending within the last 16
// would otherwise go column by column.
void PadColumns(Bitmap& b) {
    // A width of 17 becomes 32, and 16 stays. Left and top are kept, so the glyph's placement does
    // not change.
    const int width = b.rect.Width(), padded = (width + 15) / 16 * 16;
    if (b.Empty() || padded == width) return;
    Bitmap wide;
    wide.Reset({b.rect.left, b.rect.top, b.rect.left + padded, b.rect.bottom});
    for (int y = b.rect.top; y < b.rect.bottom; ++y) std::copy_n(b.Row(y), width, wide.Row(y));
    b = std::move(wide);
}

}  // namespace

std::size_t GlyphCache::KeyHash::operator()(const Key& k) const {
    std::uint64_t h = k.glyph * 0x9E3779B97F4A7C15ull;
    auto mix = [&](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    // Going through uint32 keeps a negative value from filling the upper half with sign bits.
    for (const std::int32_t v : k.linear) mix(static_cast<std::uint32_t>(v));
    mix(static_cast<std::uint32_t>(k.border[0]) |
        (std::uint64_t{static_cast<std::uint32_t>(k.border[1])} << 32));
    mix(k.phase[0] | (k.phase[1] << 8));
    return static_cast<std::size_t>(h ^ (h >> 29));
}

const Path& GlyphCache::Outline(GlyphRef glyph) {
    const std::uint64_t id = (std::uint64_t{glyph.face} << 32) | glyph.glyph;
    auto it = outlines_.find(id);
    if (it == outlines_.end()) {
        // Stored even if the outline turns out empty, as for a space, so the provider is not asked
        // again.
        it = outlines_.emplace(id, Path{}).first;
        fonts_.GlyphOutline(glyph, it->second);
    }
    return it->second;
}

GlyphCache::Shape GlyphCache::ShapeOf(const double linear[4], double borderX, double borderY) {
    Shape shape;
    for (int i = 0; i < 4; ++i)
        shape.linear[i] = static_cast<std::int32_t>(std::lround(linear[i] * 1024));
    // Negative radii count as 0, and 2.5 becomes 40. A radius under 1/32 pixel rounds to 0 and
    // gives no border.
    shape.border[0] = static_cast<std::int32_t>(std::lround(std::max(0.0, borderX) * 16));
    shape.border[1] = static_cast<std::int32_t>(std::lround(std::max(0.0, borderY) * 16));
    return shape;
}

GlyphCache::Placed GlyphCache::Get(GlyphRef glyph, const Shape& shape, Vec2 pen) {
    Key key{};
    key.glyph = (std::uint64_t{glyph.face} << 32) | glyph.glyph;
    std::copy_n(shape.linear, 4, key.linear);
    std::copy_n(shape.border, 2, key.border);
    // Floor keeps the fraction non-negative for negative pens too. For x = 10.97 the phase rounds
    // to 8, which carries into dx = 11 with phase 0; y = -0.25 gives dy = -1 with phase 6.
    const double wholeX = std::floor(pen.x), wholeY = std::floor(pen.y);
    int phaseX = static_cast<int>(std::lround((pen.x - wholeX) * 8));
    int phaseY = static_cast<int>(std::lround((pen.y - wholeY) * 8));
    const int dx = static_cast<int>(wholeX) + phaseX / 8,
              dy = static_cast<int>(wholeY) + phaseY / 8;
    phaseX %= 8;
    phaseY %= 8;
    key.phase[0] = static_cast<std::uint8_t>(phaseX);
    key.phase[1] = static_cast<std::uint8_t>(phaseY);

    auto it = rasters_.find(key);
    if (it == rasters_.end()) {
        Raster raster;
        const Path& outline = Outline(glyph);
        if (!outline.Empty()) {
            // Built from the rounded key rather than the pen, so the bitmap fits every later pen
            // that maps to the same key.
            Matrix3 map{{key.linear[0] / 1024.0, key.linear[1] / 1024.0, phaseX / 8.0,
                         key.linear[2] / 1024.0, key.linear[3] / 1024.0, phaseY / 8.0, 0, 0, 1}};
            rasterizer_.Reset();
            rasterizer_.Add(outline, map);
            rasterizer_.Fill(rasterizer_.Bounds(), raster.fill);
            if (key.border[0] > 0 || key.border[1] > 0)
                dilation_.Apply(raster.fill, key.border[0] / 16.0, key.border[1] / 16.0,
                                raster.border);
            PadColumns(raster.fill);
            PadColumns(raster.border);
        }
        // The fixed part makes empty glyphs count towards the budget as well.
        bytes_ += raster.fill.pixels.size() + raster.border.pixels.size() + sizeof(Raster) + 64;
        it = rasters_.emplace(key, std::move(raster)).first;
    }
    return {&it->second, dx, dy};
}

const Path& GlyphCache::Drawing(const subtitles::PathView& drawing) {
    // A first sighting creates the entry with a null path, hence the test before Same.
    KnownDrawing& known = drawings_[HashOf(drawing)];
    if (known.path && Same(known.source, drawing)) return *known.path;
    // New, or another drawing of the same hash (which takes its place).
    known.source.commands.assign(drawing.commands.begin(), drawing.commands.end());
    known.source.points.assign(drawing.points.begin(), drawing.points.end());
    // A fresh number keeps rasters of a replaced drawing from being taken for this one. The
    // replaced path stays in outlines_, so references to it hold until Trim.
    const GlyphRef ref{kDrawingFace, nextDrawing_++};
    Path& path = outlines_[(std::uint64_t{ref.face} << 32) | ref.glyph];
    DrawingToPath(drawing, path);
    known.path = &path;
    DrawingGlyph glyph;
    glyph.ref = ref;
    if (!path.points.empty()) {
        // Starting from the first point keeps the origin out of the box of a drawing that lies
        // away from it.
        glyph.left = glyph.right = path.points[0].x;
        glyph.top = glyph.bottom = path.points[0].y;
    }
    for (const Vec2& v : path.points) {
        glyph.left = std::min(glyph.left, v.x);
        glyph.right = std::max(glyph.right, v.x);
        glyph.top = std::min(glyph.top, v.y);
        glyph.bottom = std::max(glyph.bottom, v.y);
    }
    drawingGlyphs_[&path] = glyph;
    drawingBytes_ += drawing.points.size() * (sizeof(subtitles::Point) + sizeof(Vec2)) +
                     drawing.commands.size() * sizeof(subtitles::PathCommand) + 256;
    return path;
}

const GlyphCache::DrawingGlyph* GlyphCache::FindDrawing(const Path* path) const {
    const auto it = drawingGlyphs_.find(path);
    return it == drawingGlyphs_.end() ? nullptr : &it->second;
}

void GlyphCache::Trim(std::size_t budgetBytes) {
    // The outlines are found through drawingGlyphs_, which also lists replaced drawings. All the
    // maps go together, because drawings_ and drawingGlyphs_ hold addresses inside outlines_.
    if (drawingBytes_ > kDrawingBudget) {
        // Their rasters stay until the rasters' own budget drops them: their
        // numbers are not given again.
        for (const auto& [path, glyph] : drawingGlyphs_)
            outlines_.erase((std::uint64_t{glyph.ref.face} << 32) | glyph.ref.glyph);
        drawings_.clear();
        drawingGlyphs_.clear();
        drawingBytes_ = 0;
    }
    if (bytes_ <= budgetBytes) return;
    // Outlines usually survive this, so glyphs can be rasterised again without asking the
    // provider.
    rasters_.clear();
    bytes_ = 0;
    if (outlines_.size() > 65536) {
        // Clearing the outlines frees the drawings' paths too, so the maps pointing at them must
        // be emptied as well.
        outlines_.clear();
        drawings_.clear();
        drawingGlyphs_.clear();
        drawingBytes_ = 0;
    }
}

}  // namespace render
