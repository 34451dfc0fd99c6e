// The inner loops of the blurs, one set per SIMD level; blur.cpp picks the
// active one. Each vector loop does what its width allows and ends in the
// narrower loops, so every level computes the same bytes as the portable one.
#pragma once

#include <cstdint>

namespace render::blur_rows {

// A box of n = 2r + 1 taps rounds its sum as ((sum + n / 2) * inverse) >> 16.
constexpr std::uint32_t BoxInverse(int n) { return (1u << 16) / static_cast<unsigned>(n) + 1; }

// A box along one row, in place: its ink lies in [inkFrom, inkTo) and the
// box's reach either side is written, [from, to) = that stretch grown by r
// within the row. `prefix` is room for to - from + 2r + 1 running sums of the
// ink from r before `from` (modulo 2^16: a box's sum, at most 255 * n, still
// comes out exact). r in 1..127.
using BoxLine = void (*)(std::uint8_t* row, int inkFrom, int inkTo, int from, int to, int r,
                         std::uint16_t* prefix);
void BoxLinePortable(std::uint8_t* row, int inkFrom, int inkTo, int from, int to, int r,
                     std::uint16_t* prefix);
void BoxLineSse2(std::uint8_t* row, int inkFrom, int inkTo, int from, int to, int r,
                 std::uint16_t* prefix);
void BoxLineAvx2(std::uint8_t* row, int inkFrom, int inkTo, int from, int to, int r,
                 std::uint16_t* prefix);

// The box's sums from the running sums BoxLine keeps: out[x] for x in [begin,
// count) from prefix[x + n] - prefix[x]. The vector BoxLines end in it.
void BoxOutPortable(const std::uint16_t* prefix, int begin, int count, int n, std::uint8_t* out);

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

// The first and the last but one inked byte of row[from, to): first = last =
// to where there is none.
using FindInk = void (*)(const std::uint8_t* row, int from, int to, int& first, int& last);
void FindInkPortable(const std::uint8_t* row, int from, int to, int& first, int& last);
void FindInkSse2(const std::uint8_t* row, int from, int to, int& first, int& last);
void FindInkAvx2(const std::uint8_t* row, int from, int to, int& first, int& last);

}  // namespace render::blur_rows
