// The portable loops of blending: the reference every vector path matches.
#include "frames/blend_rows.h"

namespace frames::blend_rows {
namespace {

// round(x / 255) for 0 <= x <= 255 * 255.
inline unsigned Div255(unsigned x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

inline std::uint8_t Blend(std::uint8_t out, unsigned keep, unsigned add) {
    const unsigned v = add + Div255(out * keep);
    return static_cast<std::uint8_t>(v < 255u ? v : 255u);
}

}  // namespace

void BytesPortable(std::uint8_t* out, const std::uint8_t* chunks, int begin, int n) {
    // Chunk by chunk, from the one holding byte `begin`.
    const std::uint8_t* chunk = chunks + begin / kChunk * 2 * kChunk;
    for (int c = begin / kChunk * kChunk; c < n; c += kChunk, chunk += 2 * kChunk) {
        const int end = n - c < kChunk ? n - c : kChunk;
        for (int j = begin > c ? begin - c : 0; j < end; ++j)
            out[c + j] = Blend(out[c + j], chunk[j], chunk[kChunk + j]);
    }
}

void PixelsPortable(std::uint8_t* out, const std::uint8_t* pixels, int begin, int n) {
    for (int i = begin; i < n; ++i) out[i] = Blend(out[i], 255u - pixels[(i & ~3) + 3], pixels[i]);
}

}  // namespace frames::blend_rows
