// What the frame-kernel benchmarks share: tightly packed frame layouts, the
// bytes a blend of a rectangle touches (the copy baseline), and the SIMD
// levels to measure.
#pragma once

#include <cstddef>
#include <vector>

#include "frames/frame_planes.h"
#include "frames/overlay.h"
#include "frames/pixel_format.h"
#include "frames/simd.h"
#include "tests/native/frames/simd_levels.h"

namespace bench_frames {

// A frame of `format` with rows of exactly `width` pixels; bottom-up only
// where the format can be (RGB32).
inline frames::FrameLayout LayoutOf(frames::PixelFormat format, int width, int height,
                                    bool bottomUp = false) {
    using frames::PixelFormat;
    const int bytesPerPixel = format == PixelFormat::Rgb32  ? 4
                              : format == PixelFormat::Yuy2 ? 2
                                                            : 1;
    return {format, width, height, static_cast<std::ptrdiff_t>(width) * bytesPerPixel,
            bottomUp && format == PixelFormat::Rgb32};
}

// The bytes a blend of `o` touches in each plane, as (offset, length) rows.
struct ByteRow {
    std::size_t offset;
    std::size_t length;
};

inline std::vector<ByteRow> TouchedRows(const frames::Overlay& o,
                                        const frames::FrameLayout& layout) {
    using frames::PixelFormat;
    const frames::FrameGeometry g = frames::GeometryOf(layout);
    std::vector<ByteRow> rows;
    for (int p = 0; p < g.planeCount; ++p) {
        const frames::PlaneGeometry& plane = g.planes[static_cast<std::size_t>(p)];
        const bool chroma = p > 0;  // the 4:2:0 formats' second and third planes
        // Bytes per two pixels of a row in this plane.
        const int perPair = layout.format == PixelFormat::Rgb32             ? 8
                            : layout.format == PixelFormat::Yuy2            ? 4
                            : !chroma || layout.format == PixelFormat::Nv12 ? 2
                                                                            : 1;
        const int y0 = chroma ? o.top / 2 : o.top;
        const int y1 = chroma ? (o.top + o.height + 1) / 2 : o.top + o.height;
        const std::size_t x = static_cast<std::size_t>(o.left / 2 * perPair);
        const std::size_t length = static_cast<std::size_t>((o.width + 1) / 2 * perPair);
        for (int y = y0; y < y1; ++y)
            rows.push_back({static_cast<std::size_t>(plane.offset + plane.stride * y) + x, length});
    }
    return rows;
}

// The portable loop and every vector level this processor runs.
inline std::vector<frames::SimdLevel> Levels() {
    std::vector<frames::SimdLevel> levels = frames::test_support::VectorLevels();
    levels.insert(levels.begin(), frames::SimdLevel::Portable);
    return levels;
}

}  // namespace bench_frames
