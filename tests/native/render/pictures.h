// Measuring small rendered pictures: where the ink is, and how much.
#pragma once

#include <algorithm>
#include <cstdint>

#include "render/bitmap.h"
#include "frames/overlay.h"

namespace render_test {

// Bounding box and amount of the pixels added so far. The box starts inside out, so the first
// pixel sets all four edges; check Empty() before using the edges, centre or size.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);  // exclusive
    long count = 0;
    double sum = 0;  // total coverage, in pixels
    bool Empty() const { return count == 0; }
    double CentreX() const { return (left + right) / 2.0; }
    double CentreY() const { return (top + bottom) / 2.0; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    void Add(int x, int y, unsigned value) {
        if (!value) return;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
        ++count;
        // Partial coverage counts as a fraction, so two pixels at about half coverage add up to
        // about one.
        sum += value / 255.0;
    }
};

// Pixels of a coverage bitmap above `threshold`.
inline Ink InkOf(const render::Bitmap& b, unsigned threshold = 0) {
    Ink ink;
    for (int y = b.rect.top; y < b.rect.bottom; ++y)
        for (int x = b.rect.left; x < b.rect.right; ++x)
            if (b.At(x, y) > threshold) ink.Add(x, y, b.At(x, y));
    return ink;
}

// Pixels of an overlay whose alpha is above `threshold` and that `keep` accepts.
template <typename Keep>
Ink InkOf(const frames::Overlay& o, unsigned threshold, Keep keep) {
    Ink ink;
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x) {
            const std::uint32_t p = o.pixels[static_cast<std::size_t>(y) * o.width + x];
            // Positions are stored in frame coordinates, not relative to the overlay, so inks from
            // overlays of different extents can be compared.
            if ((p >> 24) > threshold && keep(p)) ink.Add(o.left + x, o.top + y, p >> 24);
        }
    return ink;
}
inline Ink InkOf(const frames::Overlay& o, unsigned threshold = 0) {
    return InkOf(o, threshold, [](std::uint32_t) { return true; });
}

// Takes frame coordinates. A point outside the overlay's rectangle reads as 0, fully transparent,
// so a test can probe beside the ink without knowing how far the overlay reaches.
inline std::uint32_t PixelAt(const frames::Overlay& o, int x, int y) {
    if (x < o.left || y < o.top || x >= o.left + o.width || y >= o.top + o.height) return 0;
    return o.pixels[static_cast<std::size_t>(y - o.top) * o.width + (x - o.left)];
}
// Pixels are packed with alpha in the top byte, then red, green and blue.
inline unsigned Alpha(std::uint32_t p) { return p >> 24; }
inline unsigned Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
inline unsigned Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
inline unsigned Blue(std::uint32_t p) { return p & 0xFF; }

}  // namespace render_test
