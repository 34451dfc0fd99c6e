// The inner loops of blending coverage images, one per SIMD level;
// blend_images.cpp picks the active one. Each vector loop does what its width
// allows and hands the rest to the next narrower one, so every path ends in the
// portable loop and computes the same bytes.
//
// A pixel of coverage c in an image of opacity `alpha` has the alpha
// A = round(c * alpha / 255). What a loop writes over a byte d is
// min(255, add + round(d * (255 - a) / 255)), where
// - RGB32: a = A and add = round(A * channel / 255), the fourth byte's channel
//   being 255 (so it composites alpha);
// - YUV luma: a = A and add = (A * y + 2^14) >> 15;
// - YUV chroma of a block of n pixels (4, or 2 for YUY2 and a 4:2:0 frame's
//   last row), their alphas summing to S: a = round(S / n) and
//   add = (S * u[n] + 2^14) >> 15, likewise for V.
// y, u[n] and v[n] are the colour's opaque samples scaled by 2^15 / (255 n),
// so a fully covered opaque pixel or block takes the sample exactly.
#pragma once

#include <cstdint>

namespace frames::image_rows {

// One image's opacity and colour, as the loops take them.
struct Paint {
    unsigned alpha = 0;          // 1..255
    std::uint8_t bgra[4] = {};   // RGB32: B, G, R, 255
    unsigned bgraScale[4] = {};  // and ByteScale of each
    unsigned y = 0;              // YUV scales, each under 2^15
    unsigned u[3] = {};          // for blocks of 1, 2 and 4 pixels
    unsigned v[3] = {};
};

// A scale k of the byte c under 2^15 with (A * k + 2^14) >> 15 equal to
// round(A * c / 255) for every alpha A: a vector loop premultiplies a colour
// in one rounding multiply with it (there is one for every byte).
unsigned ByteScale(std::uint8_t c);

// The alpha of one pixel of coverage c.
unsigned AlphaOf(unsigned c, const Paint& paint);

// Chroma of one block of `pixels` pixels (1, 2 or 4) whose alphas sum to `sum`
// into the U and V bytes at u and v: the frame's edge blocks, and blocks that
// an image's edge cuts, go through here.
void BlendBlock(std::uint8_t* u, std::uint8_t* v, unsigned sum, int pixels, const Paint& paint);

// Pixels [begin, n) of a row of one-byte samples (a luma plane): sample i
// under coverage[i].
void LumaPortable(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
                  const Paint& paint);
void LumaSse2(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
              const Paint& paint);
void LumaAvx2(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
              const Paint& paint);

// Pixels [begin, n) of an RGB32 row: pixel i's four bytes at out + 4 i.
void RgbPortable(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
                 const Paint& paint);
void RgbSse2(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n, const Paint& paint);
void RgbAvx2(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n, const Paint& paint);

// Pixel pairs [begin, n) of a YUY2 row, each wholly inside the image and the
// frame: pair i's Y0 U Y1 V at out + 4 i, its coverage at coverage + 2 i.
void Yuy2Portable(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
                  const Paint& paint);
void Yuy2Sse2(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
              const Paint& paint);
void Yuy2Avx2(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
              const Paint& paint);

// A row of 4:2:0 chroma blocks, each two pixels wide inside the image and the
// frame: block i's U at u[i * step], V at v[i * step] (step 1 for planes, 2
// for NV12's pairs), its coverage at top + 2 i and bottom + 2 i. bottom is
// null where the block's second row lies outside the image (it then covers
// nothing there); twoRows says whether the block has a second row in the
// frame, so n is 4 or 2.
struct ChromaRow {
    std::uint8_t* u = nullptr;
    std::uint8_t* v = nullptr;
    int step = 1;
    const std::uint8_t* top = nullptr;
    const std::uint8_t* bottom = nullptr;
    bool twoRows = true;
};

void ChromaPortable(const ChromaRow& row, int begin, int n, const Paint& paint);
void ChromaSse2(const ChromaRow& row, int begin, int n, const Paint& paint);
void ChromaAvx2(const ChromaRow& row, int begin, int n, const Paint& paint);

}  // namespace frames::image_rows
