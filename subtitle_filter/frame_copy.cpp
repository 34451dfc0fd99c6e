/*
 * Moves picture data between two frame layouts, choosing the cheapest route that fits: a
 * conversion for RGB32 or YV12 output, one block copy for identical layouts, or else a row-by-row
 * copy of each plane. RepackFrame handles sources whose plane offsets and strides are given
 * explicitly.
 */
#include "subtitle_filter/frame_copy.h"

#include <algorithm>
#include <cstring>

#include "frames/convert.h"
#include "frames/frame_planes.h"

namespace subtitle_filter {

using frames::PixelFormat;

// Must stay in step with the branches of CopyFrame, which does not check the pair of formats
// itself.
bool CanCopy(const frames::FrameLayout& from, const frames::FrameLayout& to) {
    if (to.format == PixelFormat::Rgb32) return true;
    if (from.format == to.format) return true;
    return from.format == PixelFormat::I420 && to.format == PixelFormat::Yv12;
}

void CopyFrame(const std::uint8_t* src, const frames::FrameLayout& from, std::uint8_t* dst,
               const frames::FrameLayout& to) {
    if (to.format == PixelFormat::Rgb32) {
        frames::ConvertToRgb32(src, from, dst, to);
        return;
    }
    if (from.format == PixelFormat::I420 && to.format == PixelFormat::Yv12) {
        frames::I420ToYv12(src, from, dst, to);
        return;
    }
    // Only with all four equal does each row lie at the same offset on both sides.
    if (from.stride == to.stride && from.height == to.height && from.width == to.width &&
        from.bottomUp == to.bottomUp) {
        std::memcpy(dst, src, frames::FrameByteSize(from));
        return;
    }
    const auto source = frames::GeometryOf(from);
    const auto target = frames::GeometryOf(to);
    for (int plane = 0; plane < source.planeCount; ++plane) {
        // The smaller picture sets the extent: from 1088 rows into 1080, the last 8 are not
        // copied.
        const int rows = std::min(source.planes[plane].rows, target.planes[plane].rows);
        const auto bytes = static_cast<std::size_t>(
            std::min(source.planes[plane].rowBytes, target.planes[plane].rowBytes));
        for (int y = 0; y < rows; ++y)
            std::memcpy(frames::PlaneRow(dst, to, plane, y), frames::PlaneRow(src, from, plane, y),
                        bytes);
    }
}

// Row count and length come from the target, so the source planes must hold at least that much.
// With a stride of 324, row 2 starts 648 bytes after its plane's offset.
void RepackFrame(const std::uint8_t* src, const PaddedPlanes& planes, std::uint8_t* dst,
                 const frames::FrameLayout& to) {
    const auto target = frames::GeometryOf(to);
    for (int plane = 0; plane < std::min(planes.count, target.planeCount); ++plane) {
        const auto& geometry = target.planes[plane];
        const auto bytes = static_cast<std::size_t>(geometry.rowBytes);
        for (int y = 0; y < geometry.rows; ++y)
            std::memcpy(frames::PlaneRow(dst, to, plane, y),
                        src + planes.offsets[plane] + y * planes.strides[plane], bytes);
    }
}

}  // namespace subtitle_filter
