#include "render/glyph_cache.h"

#include <cmath>

namespace render {

std::size_t GlyphCache::KeyHash::operator()(const Key& k) const {
    std::uint64_t h = k.glyph * 0x9E3779B97F4A7C15ull;
    auto mix = [&](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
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
        it = outlines_.emplace(id, Path{}).first;
        fonts_.GlyphOutline(glyph, it->second);
    }
    return it->second;
}

GlyphCache::Placed GlyphCache::Get(GlyphRef glyph, const GlyphPlacement& at, double borderX,
                                   double borderY) {
    Key key{};
    key.glyph = (std::uint64_t{glyph.face} << 32) | glyph.glyph;
    for (int i = 0; i < 4; ++i)
        key.linear[i] = static_cast<std::int32_t>(std::lround(at.linear[i] * 1024));
    key.border[0] = static_cast<std::int32_t>(std::lround(std::max(0.0, borderX) * 16));
    key.border[1] = static_cast<std::int32_t>(std::lround(std::max(0.0, borderY) * 16));
    const double wholeX = std::floor(at.pen.x), wholeY = std::floor(at.pen.y);
    int phaseX = static_cast<int>(std::lround((at.pen.x - wholeX) * 8));
    int phaseY = static_cast<int>(std::lround((at.pen.y - wholeY) * 8));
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
            Matrix3 map{{key.linear[0] / 1024.0, key.linear[1] / 1024.0, phaseX / 8.0,
                         key.linear[2] / 1024.0, key.linear[3] / 1024.0, phaseY / 8.0, 0, 0, 1}};
            rasterizer_.Reset();
            rasterizer_.Add(outline, map);
            rasterizer_.Fill(rasterizer_.Bounds(), raster.fill);
            if (key.border[0] > 0 || key.border[1] > 0)
                dilation_.Apply(raster.fill, key.border[0] / 16.0, key.border[1] / 16.0,
                                raster.border);
        }
        bytes_ += raster.fill.pixels.size() + raster.border.pixels.size() + sizeof(Raster) + 64;
        it = rasters_.emplace(key, std::move(raster)).first;
    }
    return {&it->second, dx, dy};
}

void GlyphCache::Trim(std::size_t budgetBytes) {
    if (bytes_ <= budgetBytes) return;
    rasters_.clear();
    bytes_ = 0;
    if (outlines_.size() > 65536) outlines_.clear();
}

}  // namespace render
