/*
 * Turns a premultiplied overlay into runs of ready-to-blend bytes once, then replays those runs
 * over frames. The constructor does the costly part: it clips the overlay, converts its colours,
 * averages chroma blocks and hands each finished plane row to emitRow, which appends to runs_ and
 * data_. BlendInto only picks a loop for the processor and the format and streams the stored
 * bytes, so one preparation can serve many frames of the same layout.
 */
#include "frames/blend.h"

#include <algorithm>
#include <cstddef>

#include "frames/blend_rows.h"
#include "frames/frame_planes.h"
#include "frames/premultiplied_yuv.h"
#include "frames/simd.h"
#include "frames/yuv_matrix.h"

namespace frames {
namespace {

using blend_rows::kChunk;
using premultiplied_yuv::Apply;
using premultiplied_yuv::ClampByte;
using premultiplied_yuv::FixedMatrix;
using premultiplied_yuv::FixedMatrixFor;
using premultiplied_yuv::kOne;
using premultiplied_yuv::RoundDiv;

// A run's loop: bytes [begin, n) of one run.
using RunBlend = void (*)(std::uint8_t* out, const std::uint8_t* prepared, int begin, int n);

// The two loops read differently shaped data: bytes takes keep and add chunks in turn, pixels
// takes add bytes alone and derives keep from each fourth one. A run must go to the loop that
// matches the format it was prepared for.
struct RunKernels {
    RunBlend bytes;
    RunBlend pixels;
};

// A level whose case is compiled out lands in the default, so there is a callable pair for
// whatever level comes in.
RunKernels KernelsFor(SimdLevel level) {
    switch (level) {
#if FRAMES_SSE2 && FRAMES_AVX2
        case SimdLevel::Avx2:
            return {blend_rows::BytesAvx2, blend_rows::PixelsAvx2};
#endif
#if FRAMES_SSE2
        case SimdLevel::Sse2:
            return {blend_rows::BytesSse2, blend_rows::PixelsSse2};
#endif
        default:
            return {blend_rows::BytesPortable, blend_rows::PixelsPortable};
    }
}

// Unchanged bytes between changed ones stay inside a run up to this many:
// starting a run costs more than streaming through a few identity bytes.
constexpr int kMinGap = 32;

// Half-open: x1 and y1 lie one past the last column and row, so equal edges already mean empty.
struct ClipRect {
    int x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

}  // namespace

// Each early return leaves runs_ empty, which makes empty() true and BlendInto a no-op.
PreparedOverlay::PreparedOverlay(const Overlay& overlay, const FrameLayout& layout)
    : layout_(layout) {
    if (overlay.empty() || layout.width <= 0 || layout.height <= 0) return;
    // The pixel lookups below index the vector unchecked, so one shorter than width * height is
    // turned away here.
    if (overlay.pixels.size() <
        static_cast<std::size_t>(overlay.width) * static_cast<std::size_t>(overlay.height))
        return;
    // Computed in 64 bits: an overlay far outside the frame must not overflow.
    const ClipRect clip{
        static_cast<int>(std::max<long long>(overlay.left, 0)),
        static_cast<int>(std::max<long long>(overlay.top, 0)),
        static_cast<int>(std::min<long long>(static_cast<long long>(overlay.left) + overlay.width,
                                             layout.width)),
        static_cast<int>(std::min<long long>(static_cast<long long>(overlay.top) + overlay.height,
                                             layout.height)),
    };
    if (clip.empty()) return;

    auto pixel = [&](int fx, int fy) {
        return overlay.pixels[static_cast<std::size_t>(fy - overlay.top) *
                                  static_cast<std::size_t>(overlay.width) +
                              static_cast<std::size_t>(fx - overlay.left)];
    };
    auto inside = [&](int fx, int fy) {
        return fx >= clip.x0 && fx < clip.x1 && fy >= clip.y0 && fy < clip.y1;
    };

    // One row of prepared bytes at a time, cut into runs of changed bytes.
    const FrameGeometry geometry = GeometryOf(layout);
    const bool rgb = layout.format == PixelFormat::Rgb32;
    // Room for the widest prepared row: 4 bytes per pixel, or per YUY2 pair.
    const std::size_t rowCapacity = 4 * static_cast<std::size_t>(clip.x1 - clip.x0 + 2);
    std::vector<std::uint8_t> rowAdd(rowCapacity);
    std::vector<std::uint8_t> rowKeep(rowCapacity);
    std::size_t filled = 0;
    // Appends without a bounds check: a row may push at most rowCapacity bytes before emitRow sets
    // filled back to 0.
    auto push = [&](std::uint8_t add, std::uint8_t keep) {
        rowAdd[filled] = add;
        rowKeep[filled] = keep;
        ++filled;
    };
    // Cuts the pushed bytes into runs and empties the row buffer. x is the byte position of the
    // first pushed byte within the plane row, not a pixel column: RGB32 passes 4 * x0, NV12 chroma
    // 2 * bx0. y counts from the top of the picture.
    auto emitRow = [&](int plane, int y, int x) {
        const PlaneGeometry& p = geometry.planes[static_cast<std::size_t>(plane)];
        const int row = layout.bottomUp && layout.format == PixelFormat::Rgb32 ? p.rows - 1 - y : y;
        const std::ptrdiff_t base = p.offset + p.stride * row + x;
        auto changedByte = [&](int i) {
            return rowAdd[static_cast<std::size_t>(i)] != 0 ||
                   rowKeep[static_cast<std::size_t>(i)] != 255;
        };
        // RGB32 runs hold whole pixels: their keep comes from the alpha byte.
        const int unit = rgb ? 4 : 1;
        auto changed = [&](int i) {
            if (!rgb) return changedByte(i);
            return changedByte(i) || changedByte(i + 1) || changedByte(i + 2) || changedByte(i + 3);
        };
        const int n = static_cast<int>(filled);
        int previousEnd = 0;
        for (int i = 0; i < n;) {
            if (!changed(i)) {
                i += unit;
                continue;
            }
            int last = i + unit - 1;  // the last changed byte
            // The gap is measured from the latest changed byte: with last = 10, a changed byte at
            // 42 still joins, and the search goes on from there.
            for (int j = i + unit; j < n && j - last <= kMinGap; j += unit)
                if (changed(j)) last = j + unit - 1;
            // Whole chunks where the row has room (its identity bytes blend
            // to themselves), so the vector loop does all of the run.
            const int padded = (last + 1 - i + kChunk - 1) / kChunk * kChunk;
            const int end = std::min(n, i + padded);
            // Near the row's end the run grows to the left instead: with n = 100 and bytes 90 to
            // 95 changed, padded is 32, end is 100 and start is 68. previousEnd limits this,
            // because a byte held by two runs would be blended twice.
            const int start = std::max(previousEnd, end - padded);
            runs_.push_back({base + start, data_.size(), end - start});
            for (int c = start; c < end; c += kChunk) {
                const int m = std::min(kChunk, end - c);
                const auto at = rowAdd.begin() + c;
                const auto kept = rowKeep.begin() + c;
                // Keep goes before add, the order the byte loops read. A short last chunk is
                // filled with the identity (keep 255, add 0) so that chunks keep a fixed size: a
                // 20-byte row gets 12 filler bytes in each half.
                if (!rgb) {
                    data_.insert(data_.end(), kept, kept + m);
                    data_.insert(data_.end(), static_cast<std::size_t>(kChunk - m), 255);
                }
                data_.insert(data_.end(), at, at + m);
                data_.insert(data_.end(), static_cast<std::size_t>(kChunk - m), 0);
            }
            previousEnd = end;
            i = end;
        }
        filled = 0;
    };

    if (layout.format == PixelFormat::Rgb32) {
        for (int y = clip.y0; y < clip.y1; ++y) {
            for (int x = clip.x0; x < clip.x1; ++x) {
                const std::uint32_t px = pixel(x, y);
                // Pushed for the changed test only; emitRow does not store keep for RGB32.
                const auto keep = static_cast<std::uint8_t>(255 - (px >> 24));
                for (int c = 0; c < 4; ++c) push(static_cast<std::uint8_t>(px >> (8 * c)), keep);
            }
            emitRow(0, y, 4 * clip.x0);
        }
        return;
    }

    // The frame's height picks the matrix, so the overlay's own size has no say in its colours.
    const FixedMatrix m = FixedMatrixFor(MatrixForHeight(layout.height));
    const bool yuy2 = layout.format == PixelFormat::Yuy2;
    const int blockRows = yuy2 ? 1 : 2;

    // Chroma of one block (bx, by): averages over its pixels inside the frame.
    struct Chroma {
        std::uint8_t u, v, keep;
    };
    // n counts the block's pixels inside the frame, covered or not, so uncovered ones dilute the
    // average: one opaque pixel in a 2x2 block gives sa = 255, n = 4, a rounded alpha of 64 and a
    // keep of 191. n is at least 1, since each block asked for holds a column and a row of the
    // clip.
    auto chromaOf = [&](int bx, int by) {
        long long su = 0, sv = 0, sa = 0;
        int n = 0;
        for (int y = by * blockRows; y < std::min((by + 1) * blockRows, layout.height); ++y) {
            for (int x = 2 * bx; x < std::min(2 * bx + 2, layout.width); ++x) {
                ++n;
                if (!inside(x, y)) continue;
                const std::uint32_t px = pixel(x, y);
                if (px == 0) continue;  // transparent: adds nothing
                su += Apply(m.u, px);
                sv += Apply(m.v, px);
                sa += px >> 24;
            }
        }
        return Chroma{ClampByte(RoundDiv(su, n * kOne)), ClampByte(RoundDiv(sv, n * kOne)),
                      ClampByte(255 - RoundDiv(sa, n))};
    };
    // A luma byte outside the overlay gets the identity.
    auto pushLuma = [&](int x, int y) {
        // The inside test must come first: a YUY2 pair can reach one column past the clip, where
        // pixel would index outside the overlay's row.
        const std::uint32_t px = inside(x, y) ? pixel(x, y) : 0;
        if (px == 0) return push(0, 255);
        push(ClampByte(RoundDiv(Apply(m.y, px), kOne)),
             static_cast<std::uint8_t>(255 - (px >> 24)));
    };

    // Block ranges are rounded outward to take in blocks the clip cuts: x0 = 3 and x1 = 6 give bx0
    // = 1 and bx1 = 3, which cover columns 2 to 5.
    const int bx0 = clip.x0 / 2;
    const int bx1 = (clip.x1 - 1) / 2 + 1;
    const int by0 = clip.y0 / blockRows;
    const int by1 = (clip.y1 - 1) / blockRows + 1;

    if (yuy2) {
        for (int y = clip.y0; y < clip.y1; ++y) {
            for (int bx = bx0; bx < bx1; ++bx) {
                const Chroma c = chromaOf(bx, y);
                pushLuma(2 * bx, y);
                push(c.u, c.keep);
                pushLuma(2 * bx + 1, y);
                push(c.v, c.keep);
            }
            emitRow(0, y, 4 * bx0);
        }
        return;
    }

    for (int y = clip.y0; y < clip.y1; ++y) {
        for (int x = clip.x0; x < clip.x1; ++x) pushLuma(x, y);
        emitRow(0, y, clip.x0);
    }

    // Kept for a whole row because the planar formats emit all U bytes before the V bytes.
    std::vector<Chroma> chroma(static_cast<std::size_t>(bx1 - bx0));
    for (int by = by0; by < by1; ++by) {
        for (int bx = bx0; bx < bx1; ++bx)
            chroma[static_cast<std::size_t>(bx - bx0)] = chromaOf(bx, by);
        if (layout.format == PixelFormat::Nv12) {
            for (const Chroma& c : chroma) {
                push(c.u, c.keep);
                push(c.v, c.keep);
            }
            emitRow(1, by, 2 * bx0);
            continue;
        }
        // I420 stores U first and YV12 stores V first, so 3 - uPlane is the other chroma plane.
        const int uPlane = layout.format == PixelFormat::I420 ? 1 : 2;
        for (const Chroma& c : chroma) push(c.u, c.keep);
        emitRow(uPlane, by, bx0);
        for (const Chroma& c : chroma) push(c.v, c.keep);
        emitRow(3 - uPlane, by, bx0);
    }
}

// The frame must have the layout given to the constructor, as each run's offset was worked out for
// it.
void PreparedOverlay::BlendInto(std::uint8_t* frame) const {
    const RunKernels kernels = KernelsFor(ActiveSimdLevel());
    const RunBlend blend = layout_.format == PixelFormat::Rgb32 ? kernels.pixels : kernels.bytes;
    for (const Run& run : runs_) blend(frame + run.offset, data_.data() + run.data, 0, run.length);
}

// Prepares the runs and drops them after one frame; an overlay shown on several frames is cheaper
// as a kept PreparedOverlay.
void BlendOverlay(const Overlay& overlay, std::uint8_t* frame, const FrameLayout& layout) {
    PreparedOverlay(overlay, layout).BlendInto(frame);
}

}  // namespace frames
