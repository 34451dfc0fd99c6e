// The inner loops of blending, one per SIMD level; blend.cpp picks the active
// one. Each vector loop does what its width allows and hands the rest of the
// run to the next narrower one, so every path ends in the portable loop and
// computes the same bytes.
#pragma once

#include <cstdint>

namespace frames::blend_rows {

// A run's prepared bytes come in chunks of kChunk keep bytes followed by their
// kChunk add bytes: one AVX2 vector, or two SSE2 ones, of each.
constexpr int kChunk = 32;

// Bytes [begin, n) of a run: out[i] = min(255, add + round(out[i] * keep / 255)),
// byte i's keep at chunks[i / kChunk * 2 * kChunk + i % kChunk], its add kChunk
// further. begin is a multiple of kChunk.
void BytesPortable(std::uint8_t* out, const std::uint8_t* chunks, int begin, int n);
void BytesSse2(std::uint8_t* out, const std::uint8_t* chunks, int begin, int n);
void BytesAvx2(std::uint8_t* out, const std::uint8_t* chunks, int begin, int n);

// The same for whole premultiplied BGRA pixels, whose keep is 255 - alpha:
// `pixels` holds only the add bytes; begin is a multiple of 32.
void PixelsPortable(std::uint8_t* out, const std::uint8_t* pixels, int begin, int n);
void PixelsSse2(std::uint8_t* out, const std::uint8_t* pixels, int begin, int n);
void PixelsAvx2(std::uint8_t* out, const std::uint8_t* pixels, int begin, int n);

}  // namespace frames::blend_rows
