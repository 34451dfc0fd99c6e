// Coverage images for the blend tests: their bytes kept beside them, made
// like a renderer's (stretches of nothing, of full and of partial coverage),
// and the premultiplied overlay each one stands for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "frames/coverage_image.h"
#include "frames/overlay.h"

namespace frames::test_support {

struct OwnedImage {
    std::vector<std::uint8_t> bytes;
    CoverageImage image;
};

// `padding` bytes after each row. Runs of 1..maxRun pixels of nothing (a bit
// more than half), full coverage or random coverage.
inline OwnedImage RandomImage(int left, int top, int width, int height, int padding,
                              std::mt19937& random, int maxRun = 40) {
    OwnedImage o;
    const std::ptrdiff_t stride = width + padding;
    o.bytes.assign(static_cast<std::size_t>(std::max<std::ptrdiff_t>(stride * height, 0)), 0x5A);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = o.bytes.data() + stride * y;
        for (int x = 0; x < width;) {
            const int run = std::min<int>(1 + static_cast<int>(random() % maxRun), width - x);
            const unsigned kind = random() % 7;
            for (int end = x + run; x < end; ++x)
                row[x] = kind < 4 ? 0 : kind < 5 ? 255 : static_cast<std::uint8_t>(random() & 0xFF);
        }
    }
    o.image = {left,
               top,
               width,
               height,
               stride,
               o.bytes.data(),
               static_cast<std::uint8_t>(random() & 0xFF),
               static_cast<std::uint8_t>(random() & 0xFF),
               static_cast<std::uint8_t>(random() & 0xFF),
               255};
    return o;
}

// round(x * y / 255), written out apart from the kernels.
inline int MulDiv255(int x, int y) { return (2 * x * y + 255) / 510; }

// The alpha of a coverage byte in an image.
inline int AlphaOf(const CoverageImage& image, int c) { return MulDiv255(c, image.a); }

// The premultiplied overlay an image stands for.
inline Overlay OverlayOf(const CoverageImage& image) {
    Overlay o{image.left, image.top, image.width, image.height, {}};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const int a = AlphaOf(image, image.coverage[y * image.stride + x]);
            o.pixels.push_back(static_cast<std::uint32_t>(MulDiv255(a, image.b)) |
                               static_cast<std::uint32_t>(MulDiv255(a, image.g)) << 8 |
                               static_cast<std::uint32_t>(MulDiv255(a, image.r)) << 16 |
                               static_cast<std::uint32_t>(a) << 24);
        }
    return o;
}

}  // namespace frames::test_support
