/*
 * Derives where each plane lies from the layout's format, size and stride, with planes packed one
 * after another. GeometryOf holds all of that arithmetic, and the size and row lookups call it
 * afresh each time, so a change there reaches allocation and access together.
 */
#include "frames/frame_planes.h"

namespace frames {

FrameGeometry GeometryOf(const FrameLayout& layout) {
    FrameGeometry g;
    const int w = layout.width;
    const int h = layout.height;
    const std::ptrdiff_t stride = layout.stride;
    const int chromaRows = (h + 1) / 2;
    const int chromaWidth = (w + 1) / 2;
    const std::ptrdiff_t lumaBytes = stride * h;
    switch (layout.format) {
        case PixelFormat::Rgb32:
            g.planeCount = 1;
            g.planes[0] = {0, stride, 4 * w, h};
            break;
        case PixelFormat::Yuy2:
            g.planeCount = 1;
            // Two pixels share four bytes, so an odd width rounds up to a whole group: 5 pixels
            // take 12 bytes.
            g.planes[0] = {0, stride, 4 * chromaWidth, h};
            break;
        case PixelFormat::Nv12:
            g.planeCount = 2;
            g.planes[0] = {0, stride, w, h};
            g.planes[1] = {lumaBytes, stride, 2 * chromaWidth, chromaRows};
            break;
        case PixelFormat::Yv12:
        case PixelFormat::I420: {
            // With stride 16 and height 5, luma fills 80 bytes, the second plane starts at 80 and
            // the third at 80 + 8 * 3 = 104, ending at 128.
            const std::ptrdiff_t chromaStride = stride / 2;
            g.planeCount = 3;
            g.planes[0] = {0, stride, w, h};
            g.planes[1] = {lumaBytes, chromaStride, chromaWidth, chromaRows};
            g.planes[2] = {lumaBytes + chromaStride * chromaRows, chromaStride, chromaWidth,
                           chromaRows};
            break;
        }
    }
    return g;
}

std::size_t FrameByteSize(const FrameLayout& layout) {
    const FrameGeometry g = GeometryOf(layout);
    // A format without a case in GeometryOf has no planes and so no size.
    if (g.planeCount == 0) return 0;
    const PlaneGeometry& last = g.planes[static_cast<std::size_t>(g.planeCount - 1)];
    return static_cast<std::size_t>(last.offset + last.stride * last.rows);
}

const std::uint8_t* PlaneRow(const std::uint8_t* frame, const FrameLayout& layout, int plane,
                             int y) {
    const PlaneGeometry p = GeometryOf(layout).planes[static_cast<std::size_t>(plane)];
    // Mirrors the row for bottom-up storage: of 5 rows, y = 0 is stored row 4. Neither plane nor y
    // is range-checked.
    const int row = layout.bottomUp && layout.format == PixelFormat::Rgb32 ? p.rows - 1 - y : y;
    return frame + p.offset + p.stride * row;
}

std::uint8_t* PlaneRow(std::uint8_t* frame, const FrameLayout& layout, int plane, int y) {
    return const_cast<std::uint8_t*>(
        PlaneRow(static_cast<const std::uint8_t*>(frame), layout, plane, y));
}

}  // namespace frames
