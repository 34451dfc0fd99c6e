// The row loops of the conversion to RGB32, one per SIMD level; convert.cpp
// picks the active one. Each vector loop converts what its width allows and
// hands the rest of the row to the next narrower one, so every path ends in
// the portable loop and writes the same bytes.
#pragma once

#include <cstdint>

namespace frames::convert_rows {

// The arithmetic is 16-bit fixed point built on "high half of a 16 x 16
// multiply", so eight samples go through each SSE2 operation. Samples enter
// shifted left by 8 (Y unsigned, U/V - 128 signed); each product comes out in
// units of 1/64 of an RGB step, floored. The portable loop computes the very
// same integers.
constexpr int kFraction = 6;

struct Coefficients {
    int y;     // Y * 256 -> 255/219 Y in 1/64 (unsigned multiply)
    int rv;    // (V - 128) * 256 -> R (signed multiply)
    int gu;    // (U - 128) * 256 -> G, subtracted
    int gv;    // (V - 128) * 256 -> G, subtracted
    int bu;    // (U - 128) * 256 -> the part of B beyond 2 (U - 128)
    int bias;  // -16 * 255/219 in 1/64, plus rounding for the final shift
};

// Pixels [begin, width) of one row of 4:2:0 planar or semi-planar input, as
// B, G, R, 255. `uStep` is the distance between successive U (and V) samples:
// 1 planar, 2 for NV12's pairs. begin is a multiple of the loop's width (16
// for SSE2, 32 for AVX2).
void PlanarPortable(const Coefficients& k, const std::uint8_t* y, const std::uint8_t* u,
                    const std::uint8_t* v, int uStep, int begin, int width, std::uint8_t* out);
void PlanarSse2(const Coefficients& k, const std::uint8_t* y, const std::uint8_t* u,
                const std::uint8_t* v, int uStep, int begin, int width, std::uint8_t* out);
void PlanarAvx2(const Coefficients& k, const std::uint8_t* y, const std::uint8_t* u,
                const std::uint8_t* v, int uStep, int begin, int width, std::uint8_t* out);

// The same for one row of YUY2.
void Yuy2Portable(const Coefficients& k, const std::uint8_t* in, int begin, int width,
                  std::uint8_t* out);
void Yuy2Sse2(const Coefficients& k, const std::uint8_t* in, int begin, int width,
              std::uint8_t* out);
void Yuy2Avx2(const Coefficients& k, const std::uint8_t* in, int begin, int width,
              std::uint8_t* out);

}  // namespace frames::convert_rows
