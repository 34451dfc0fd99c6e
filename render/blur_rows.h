// The inner loops of the blurs, one set per SIMD level; blur.cpp picks the
// active one. Each vector loop does what its width allows and ends in the
// narrower loops, so every level computes the same bytes as the portable one.
#pragma once

#include <cstdint>

namespace render::blur_rows {

// A box of n = 2r + 1 taps rounds its sum as ((sum + n / 2) * inverse) >> 16.
constexpr std::uint32_t BoxInverse(int n) { return (1u << 16) / static_cast<unsigned>(n) + 1; }

// out[x] = box over line[x .. x + 2r] for x in [0, count); line holds count +
// 2r bytes (the stretch and r zeros either side). `prefix` is room for count +
// 2r + 1 sums (the vector loops keep running sums there, modulo 2^16: a box's
// sum, at most 255 * n, still comes out exact). r in 1..127.
using BoxLine = void (*)(const std::uint8_t* line, int count, int r, std::uint8_t* out,
                         std::uint16_t* prefix);
void BoxLinePortable(const std::uint8_t* line, int count, int r, std::uint8_t* out,
                     std::uint16_t* prefix);
void BoxLineSse2(const std::uint8_t* line, int count, int r, std::uint8_t* out,
                 std::uint16_t* prefix);
void BoxLineAvx2(const std::uint8_t* line, int count, int r, std::uint8_t* out,
                 std::uint16_t* prefix);

// One row of a box down the columns, x in [from, to): sums[x] + in[x] is the
// box's sum at this row, written to out[x]; then leaving[x] leaves the sums.
using BoxColumns = void (*)(std::uint16_t* sums, const std::uint8_t* in,
                            const std::uint8_t* leaving, std::uint8_t* out, int from, int to,
                            int n);
void BoxColumnsPortable(std::uint16_t* sums, const std::uint8_t* in, const std::uint8_t* leaving,
                        std::uint8_t* out, int from, int to, int n);
void BoxColumnsSse2(std::uint16_t* sums, const std::uint8_t* in, const std::uint8_t* leaving,
                    std::uint8_t* out, int from, int to, int n);
void BoxColumnsAvx2(std::uint16_t* sums, const std::uint8_t* in, const std::uint8_t* leaving,
                    std::uint8_t* out, int from, int to, int n);

// A 3-tap kernel (side, 2^shift - 2 side, side) / 2^shift, rounded, with
// side * 510 + centre * 255 below 2^16 - 2^(shift-1):
// out[x] = (side * (a[x] + c[x]) + centre * b[x] + half) >> shift, x in [from, to).
// Along a row a, b, c are the line one byte apart; down the columns, three
// rows. out may be b.
using Taps3 = void (*)(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                       std::uint8_t* out, int from, int to, int side, int shift);
void Taps3Portable(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                   std::uint8_t* out, int from, int to, int side, int shift);
void Taps3Sse2(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
               std::uint8_t* out, int from, int to, int side, int shift);
void Taps3Avx2(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
               std::uint8_t* out, int from, int to, int side, int shift);

}  // namespace render::blur_rows
