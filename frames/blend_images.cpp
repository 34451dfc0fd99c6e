/*
 * Blends single-colour images, each given as a map of coverage bytes, straight into a video frame
 * without building an overlay first. BlendImages clips each image, turns its colour into a Paint
 * of precomputed scales and passes both to the routine for the frame's format. That routine gives
 * whole pixels and whole chroma blocks to the row kernels, and blends the blocks cut by an odd
 * edge one at a time. Images are drawn in span order, each over the result of those before it.
 */
#include <algorithm>
#include <cstddef>

#include "frames/coverage_image.h"
#include "frames/frame_planes.h"
#include "frames/image_rows.h"
#include "frames/premultiplied_yuv.h"
#include "frames/simd.h"
#include "frames/yuv_matrix.h"

namespace frames {
namespace {

using image_rows::ChromaRow;
using image_rows::Paint;

// The two ints are a begin and an end, counted in the kernel's own unit: pixels for luma and rgb,
// two-pixel pairs for yuy2, chroma blocks for chroma.
struct RowKernels {
    void (*luma)(std::uint8_t*, const std::uint8_t*, int, int, const Paint&);
    void (*rgb)(std::uint8_t*, const std::uint8_t*, int, int, const Paint&);
    void (*yuy2)(std::uint8_t*, const std::uint8_t*, int, int, const Paint&);
    void (*chroma)(const ChromaRow&, int, int, const Paint&);
};

RowKernels KernelsFor(SimdLevel level) {
    switch (level) {
#if FRAMES_SSE2 && FRAMES_AVX2
        case SimdLevel::Avx2:
            return {image_rows::LumaAvx2, image_rows::RgbAvx2, image_rows::Yuy2Avx2,
                    image_rows::ChromaAvx2};
#endif
#if FRAMES_SSE2
        case SimdLevel::Sse2:
            return {image_rows::LumaSse2, image_rows::RgbSse2, image_rows::Yuy2Sse2,
                    image_rows::ChromaSse2};
#endif
        default:
            return {image_rows::LumaPortable, image_rows::RgbPortable, image_rows::Yuy2Portable,
                    image_rows::ChromaPortable};
    }
}

// A sample's scale for blocks of n pixels: round(sample * 2^15 / (255 n)).
// Video samples stay at or under 240, so it stays under 2^15.
unsigned ScaleOf(std::uint8_t sample, int n) {
    // Adding half the divisor rounds to nearest: sample 235 with n = 1 gives (7700480 + 127) / 255
    // = 30198. A sample of 255 would reach 32768, which the cap holds at 32767.
    const long long k = (static_cast<long long>(sample) * 32768 + 255 * n / 2) / (255 * n);
    return static_cast<unsigned>(std::min<long long>(k, 32767));
}

// A null matrix means an RGB frame: only the alpha and the BGRA values are set, and the YUV scales
// are left as Paint starts them.
Paint PaintOf(const CoverageImage& image, const premultiplied_yuv::FixedMatrix* matrix) {
    Paint p;
    p.alpha = image.a;
    p.bgra[0] = image.b;
    p.bgra[1] = image.g;
    p.bgra[2] = image.r;
    // The fourth byte is composited like a colour whose full value is 255, so the frame's alpha
    // byte moves towards opaque.
    p.bgra[3] = 255;
    for (int c = 0; c < 4; ++c) p.bgraScale[c] = image_rows::ByteScale(p.bgra[c]);
    if (!matrix) return p;
    using premultiplied_yuv::Apply;
    using premultiplied_yuv::ClampByte;
    using premultiplied_yuv::kOne;
    using premultiplied_yuv::RoundDiv;
    // The samples an opaque overlay pixel of this colour gets.
    const std::uint32_t opaque = 0xFF000000u | static_cast<std::uint32_t>(image.r) << 16 |
                                 static_cast<std::uint32_t>(image.g) << 8 | image.b;
    // The image's own alpha stays out of these samples and travels in p.alpha. With the alpha byte
    // at 255, plain and premultiplied colour are the same, so Apply can take the colour as it is.
    const std::uint8_t y = ClampByte(RoundDiv(Apply(matrix->y, opaque), kOne));
    const std::uint8_t u = ClampByte(RoundDiv(Apply(matrix->u, opaque), kOne));
    const std::uint8_t v = ClampByte(RoundDiv(Apply(matrix->v, opaque), kOne));
    p.y = ScaleOf(y, 1);
    // Index i stands for a block of 1 << i pixels, so 0, 1 and 2 serve blocks of 1, 2 and 4. Those
    // are the sizes a chroma block can have once the frame's odd edges have cut it.
    for (int i = 0; i < 3; ++i) {
        p.u[i] = ScaleOf(u, 1 << i);
        p.v[i] = ScaleOf(v, 1 << i);
    }
    return p;
}

// Rows of a frame's planes in picture order, the geometry found once.
class Planes {
  public:
    Planes(std::uint8_t* frame, const FrameLayout& layout)
        : frame_(frame),
          geometry_(GeometryOf(layout)),
          flip_(layout.bottomUp && layout.format == PixelFormat::Rgb32) {}

    // y counts from the top of the picture; for a bottom-up RGB32 frame, row 0 is the last one in
    // memory. The result points at the row's first byte, and callers add their own column offset
    // in bytes.
    std::uint8_t* Row(int plane, int y) const {
        const PlaneGeometry& p = geometry_.planes[static_cast<std::size_t>(plane)];
        return frame_ + p.offset + p.stride * (flip_ ? p.rows - 1 - y : y);
    }

  private:
    std::uint8_t* frame_;
    FrameGeometry geometry_;
    bool flip_;
};

// An image clipped to the frame: [x0, x1) x [y0, y1) in frame coordinates.
struct Clip {
    int x0, y0, x1, y1;
};

// Holds the image by reference, so the image must outlive this object.
class ImageInFrame {
  public:
    ImageInFrame(const CoverageImage& image, const Clip& clip) : image_(image), clip_(clip) {}

    bool Inside(int x, int y) const {
        return x >= clip_.x0 && x < clip_.x1 && y >= clip_.y0 && y < clip_.y1;
    }
    // Coverage of frame pixel (x, y), which lies inside the clip.
    const std::uint8_t* At(int x, int y) const {
        // The subtraction is widened first because left and top may be far below zero. An image at
        // left = -5 has its column 5 at frame column 0.
        return image_.coverage + (std::ptrdiff_t{y} - image_.top) * image_.stride +
               (std::ptrdiff_t{x} - image_.left);
    }
    // Alphas of the pixels of [x0, x1) x [y0, y1) inside the image.
    unsigned AlphaSum(int x0, int x1, int y0, int y1, const Paint& paint) const {
        // Pixels outside the image add nothing, yet the caller still counts them in the block
        // size, which makes them average in as transparent.
        unsigned sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Inside(x, y)) sum += image_rows::AlphaOf(*At(x, y), paint);
        return sum;
    }
    const Clip& clip() const { return clip_; }

  private:
    const CoverageImage& image_;
    Clip clip_;
};

void BlendRgb(const ImageInFrame& image, const Planes& planes, const Paint& paint,
              const RowKernels& kernels) {
    const Clip& c = image.clip();
    // Both pointers already stand at the clip's first column, so the kernel counts from 0.
    for (int y = c.y0; y < c.y1; ++y)
        kernels.rgb(planes.Row(0, y) + 4 * static_cast<std::ptrdiff_t>(c.x0), image.At(c.x0, y), 0,
                    c.x1 - c.x0, paint);
}

void BlendYuy2(const ImageInFrame& image, const Planes& planes, const FrameLayout& layout,
               const Paint& paint, const RowKernels& kernels) {
    const Clip& c = image.clip();
    // Pairs wholly inside the image go to the row loop; a pair that the
    // image's edge or the frame's odd edge cuts is blended here.
    const int full0 = (c.x0 + 1) / 2;
    // With x0 = 3 and x1 = 8, full0 is 2 and full1 is 4: pairs 2 and 3 are whole, and pair 1 goes
    // to edge for its right pixel alone.
    const int full1 = c.x1 / 2;
    for (int y = c.y0; y < c.y1; ++y) {
        std::uint8_t* row = planes.Row(0, y);
        auto edge = [&](int bx) {
            for (int x = 2 * bx; x < 2 * bx + 2; ++x)
                if (image.Inside(x, y))
                    image_rows::LumaPortable(row + 2 * x, image.At(x, y), 0, 1, paint);
            // 2, or 1 for the last pair of an odd-width frame: with width 5 and bx = 2 it is
            // min(6, 5) - 4 = 1.
            const int pixels = std::min(2 * bx + 2, layout.width) - 2 * bx;
            image_rows::BlendBlock(row + 4 * bx + 1, row + 4 * bx + 3,
                                   image.AlphaSum(2 * bx, 2 * bx + 2, y, y + 1, paint), pixels,
                                   paint);
        };
        // The two edge calls can't hit the same pair. If x0 and x1 are both odd, x1 is at least x0
        // + 2 and so falls in a later pair; otherwise at most one of the calls runs.
        if (c.x0 % 2 != 0) edge(c.x0 / 2);
        // Without a whole pair, column 2 * full0 may lie past the clip, where At must not be
        // asked.
        if (full1 > full0)
            kernels.yuy2(row + 4 * static_cast<std::ptrdiff_t>(full0), image.At(2 * full0, y), 0,
                         full1 - full0, paint);
        if (c.x1 % 2 != 0) edge(c.x1 / 2);
    }
}

void Blend420(const ImageInFrame& image, const Planes& planes, const FrameLayout& layout,
              const Paint& paint, const RowKernels& kernels) {
    const Clip& c = image.clip();
    for (int y = c.y0; y < c.y1; ++y)
        kernels.luma(planes.Row(0, y) + c.x0, image.At(c.x0, y), 0, c.x1 - c.x0, paint);

    const bool nv12 = layout.format == PixelFormat::Nv12;
    // NV12 interleaves U and V in plane 1, so both pointers share that plane, V one byte further
    // on, and step is 2. The planar formats use planes 1 and 2 with step 1, in an order that
    // depends on the format.
    const int uPlane = nv12 || layout.format == PixelFormat::I420 ? 1 : 2;
    const int vPlane = nv12 ? 1 : 3 - uPlane;
    const int step = nv12 ? 2 : 1;
    const int full0 = (c.x0 + 1) / 2;
    const int full1 = c.x1 / 2;
    for (int by = c.y0 / 2; by <= (c.y1 - 1) / 2; ++by) {
        const int y0 = 2 * by;
        const int y1 = std::min(y0 + 2, layout.height);
        ChromaRow row;
        row.step = step;
        row.u = planes.Row(uPlane, by);
        row.v = planes.Row(vPlane, by) + (nv12 ? 1 : 0);
        // Tells how many rows of the block the frame has, not how many the image covers; it is
        // false only for the last block row of an odd-height frame.
        row.twoRows = y1 - y0 == 2;
        auto edge = [&](int bx) {
            const int pixels = (std::min(2 * bx + 2, layout.width) - 2 * bx) * (y1 - y0);
            image_rows::BlendBlock(row.u + bx * step, row.v + bx * step,
                                   image.AlphaSum(2 * bx, 2 * bx + 2, y0, y1, paint), pixels,
                                   paint);
        };
        if (c.x0 % 2 != 0) edge(c.x0 / 2);
        if (full1 > full0) {
            // At least one of the block's rows is covered, because by runs over just the blocks
            // the clip touches. With c.y0 = 3 the first block starts at y0 = 2: top is false, and
            // row 3 takes the top slot.
            const bool top = y0 >= c.y0;
            const bool bottom = y0 + 1 < c.y1 && y0 + 1 < y1;
            // A single covered row goes in as the top one.
            row.top = image.At(2 * full0, top ? y0 : y0 + 1);
            row.bottom = top && bottom ? image.At(2 * full0, y0 + 1) : nullptr;
            row.u += full0 * step;
            row.v += full0 * step;
            kernels.chroma(row, 0, full1 - full0, paint);
            // edge captures row by reference and counts blocks from the start of the plane row, so
            // the pointers must be moved back before the right edge is blended.
            row.u -= full0 * step;
            row.v -= full0 * step;
        }
        if (c.x1 % 2 != 0) edge(c.x1 / 2);
    }
}

}  // namespace

// A null frame or a frame without area is left alone, and an image that can't be drawn is skipped
// without stopping the ones after it.
void BlendImages(std::span<const CoverageImage> images, std::uint8_t* frame,
                 const FrameLayout& layout) {
    if (!frame || layout.width <= 0 || layout.height <= 0) return;
    const RowKernels kernels = KernelsFor(ActiveSimdLevel());
    const Planes planes(frame, layout);
    const bool rgb = layout.format == PixelFormat::Rgb32;
    const premultiplied_yuv::FixedMatrix matrix =
        premultiplied_yuv::FixedMatrixFor(MatrixForHeight(layout.height));
    for (const CoverageImage& image : images) {
        // A stride below the width would make neighbouring rows overlap; this test also turns away
        // negative strides.
        if (image.empty() || !image.coverage || image.stride < image.width) continue;
        // In 64 bits: an image far outside the frame must not overflow.
        const Clip clip{
            static_cast<int>(std::max<long long>(image.left, 0)),
            static_cast<int>(std::max<long long>(image.top, 0)),
            static_cast<int>(std::min<long long>(static_cast<long long>(image.left) + image.width,
                                                 layout.width)),
            static_cast<int>(std::min<long long>(static_cast<long long>(image.top) + image.height,
                                                 layout.height)),
        };
        // An image wholly outside the frame ends up with crossed or equal edges here. The blending
        // routines count on a clip with at least one pixel, as they call At on its first column.
        if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) continue;
        const ImageInFrame placed(image, clip);
        const Paint paint = PaintOf(image, rgb ? nullptr : &matrix);
        switch (layout.format) {
            case PixelFormat::Rgb32:
                BlendRgb(placed, planes, paint, kernels);
                break;
            case PixelFormat::Yuy2:
                BlendYuy2(placed, planes, layout, paint, kernels);
                break;
            case PixelFormat::Nv12:
            case PixelFormat::Yv12:
            case PixelFormat::I420:
                Blend420(placed, planes, layout, paint, kernels);
                break;
        }
    }
}

}  // namespace frames
