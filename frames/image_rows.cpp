// The portable loops of blending coverage images: the reference every vector
// path matches.
#include "frames/image_rows.h"

#include <array>

namespace frames::image_rows {
namespace {

// round(x / 255) for 0 <= x <= 255 * 255.
inline unsigned Div255(unsigned x) {
    // The added x >> 8 makes up for shifting by 256 instead of dividing by 255: 127 gives 255 >> 8
    // = 0, and 128 gives (256 + 1) >> 8 = 1.
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// (s * k + 2^14) >> 15: a sum of alphas times a sample's scale.
inline unsigned Scale(unsigned s, unsigned k) { return (s * k + 16384u) >> 15; }

// Needs a <= 255, or the unsigned 255 - a wraps. Both terms are rounded before they are added, so
// the sum is clamped, as the vector loops' saturating pack does.
inline std::uint8_t Over(std::uint8_t out, unsigned add, unsigned a) {
    const unsigned v = add + Div255(out * (255u - a));
    return static_cast<std::uint8_t>(v < 255u ? v : 255u);
}

// Sum of the alphas of a block's two pixels in each coverage row.
inline unsigned PairSum(const std::uint8_t* c, const Paint& paint) {
    return AlphaOf(c[0], paint) + AlphaOf(c[1], paint);
}

}  // namespace

unsigned AlphaOf(unsigned c, const Paint& paint) { return Div255(c * paint.alpha); }

unsigned ByteScale(std::uint8_t c) {
    // Found once per byte, from c * 2^15 / 255 outwards (every byte has one
    // within 4), so that most bytes take their first guess.
    static const std::array<unsigned, 256> scales = [] {
        std::array<unsigned, 256> table{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            // Byte 255 guesses 32768, which the range check below rejects because the AVX2 loops
            // multiply signed 16-bit lanes. The search then settles on 32767, which still maps
            // each alpha to itself.
            const int guess = static_cast<int>((byte * 32768u + 127u) / 255u);
            for (int step = 0; step <= 16; ++step) {
                // Steps 0, 1, 2, 3, 4 try guess, +1, -1, +2, -2, and so on out to 8 either side.
                const int k = guess + (step % 2 ? (step + 1) / 2 : -(step / 2));
                if (k < 0 || k > 32767) continue;
                bool exact = true;
                for (unsigned a = 0; a < 256 && exact; ++a)
                    exact = (a * static_cast<unsigned>(k) + 16384u) >> 15 == Div255(a * byte);
                if (exact) {
                    table[byte] = static_cast<unsigned>(k);
                    break;
                }
            }
        }
        return table;
    }();
    return scales[c];
}

void BlendBlock(std::uint8_t* u, std::uint8_t* v, unsigned sum, int pixels, const Paint& paint) {
    if (sum == 0) return;
    const int index = pixels == 4 ? 2 : pixels == 2 ? 1 : 0;
    const unsigned n = static_cast<unsigned>(pixels);
    // Rounds half up: a sum of 6 over 4 pixels gives 2, and 5 gives 1. The colour terms below
    // scale the unrounded sum, so they don't inherit this rounding.
    const unsigned a = (sum + n / 2) / n;
    *u = Over(*u, Scale(sum, paint.u[index]), a);
    *v = Over(*v, Scale(sum, paint.v[index]), a);
}

// The SSE2 loop passes its first unprocessed index as begin, with the row pointers unmoved; begin
// == n does nothing.
void LumaPortable(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
                  const Paint& paint) {
    for (int i = begin; i < n; ++i) {
        if (coverage[i] == 0) continue;  // changes nothing
        const unsigned a = AlphaOf(coverage[i], paint);
        out[i] = Over(out[i], Scale(a, paint.y), a);
    }
}

void RgbPortable(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
                 const Paint& paint) {
    for (int i = begin; i < n; ++i) {
        if (coverage[i] == 0) continue;
        const unsigned a = AlphaOf(coverage[i], paint);
        for (int c = 0; c < 4; ++c)
            out[4 * i + c] = Over(out[4 * i + c], Div255(a * paint.bgra[c]), a);
    }
}

void Yuy2Portable(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
                  const Paint& paint) {
    for (int i = begin; i < n; ++i) {
        // One covered pixel is enough to change the chroma both share, so only a wholly uncovered
        // pair is skipped.
        if (coverage[2 * i] == 0 && coverage[2 * i + 1] == 0) continue;
        std::uint8_t* pair = out + 4 * i;
        const unsigned a0 = AlphaOf(coverage[2 * i], paint);
        const unsigned a1 = AlphaOf(coverage[2 * i + 1], paint);
        pair[0] = Over(pair[0], Scale(a0, paint.y), a0);
        pair[2] = Over(pair[2], Scale(a1, paint.y), a1);
        const unsigned sum = a0 + a1;
        // Alphas 255 and 0 give a = 128. With U 100 in the frame and 200 in the colour, 100 is
        // added to a kept 50, making 150.
        const unsigned a = (sum + 1) / 2;
        pair[1] = Over(pair[1], Scale(sum, paint.u[1]), a);
        pair[3] = Over(pair[3], Scale(sum, paint.v[1]), a);
    }
}

void ChromaPortable(const ChromaRow& row, int begin, int n, const Paint& paint) {
    // Stays 4 when bottom is null but twoRows is set: a full opaque top row then sums to 510 and
    // blends at alpha 128, not 255.
    const int pixels = row.twoRows ? 4 : 2;
    for (int i = begin; i < n; ++i) {
        unsigned sum = PairSum(row.top + 2 * i, paint);
        if (row.bottom) sum += PairSum(row.bottom + 2 * i, paint);
        BlendBlock(row.u + i * row.step, row.v + i * row.step, sum, pixels, paint);
    }
}

}  // namespace frames::image_rows
