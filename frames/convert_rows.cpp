// The portable loops of the conversion to RGB32: the reference every vector
// path matches.
#include "frames/convert_rows.h"

#include <algorithm>

namespace frames::convert_rows {
namespace {

inline int HighUnsigned(int a, int b) { return (a * b) >> 16; }
inline int HighSigned(int a, int b) { return (a * b) >> 16; }

inline std::uint8_t ToByte(int v) {
    return static_cast<std::uint8_t>(std::clamp(v >> kFraction, 0, 255));
}

// The chroma terms of one sample, shared by the pixels of its block.
struct ChromaTerms {
    int r, g, b;
};

inline ChromaTerms ChromaOf(const Coefficients& k, int u, int v) {
    const int su = (u - 128) * 256;
    const int sv = (v - 128) * 256;
    return {HighSigned(sv, k.rv), HighSigned(su, k.gu) + HighSigned(sv, k.gv) + 1,
            (su >> 1) + HighSigned(su, k.bu)};
}

inline void PixelToRgb(const Coefficients& k, int y, const ChromaTerms& c, std::uint8_t* out) {
    const int l = HighUnsigned(y * 256, k.y) + k.bias;
    // The vector paths saturate at 16 bits where it matters only past 255.
    out[0] = ToByte(std::min(l + c.b, 32767));
    out[1] = ToByte(l - c.g);
    out[2] = ToByte(std::min(l + c.r, 32767));
    out[3] = 255;
}

}  // namespace

void PlanarPortable(const Coefficients& k, const std::uint8_t* y, const std::uint8_t* u,
                    const std::uint8_t* v, int uStep, int begin, int width, std::uint8_t* out) {
    for (int x = begin; x < width; ++x) {
        const int c = (x / 2) * uStep;
        PixelToRgb(k, y[x], ChromaOf(k, u[c], v[c]), out + 4 * x);
    }
}

void Yuy2Portable(const Coefficients& k, const std::uint8_t* in, int begin, int width,
                  std::uint8_t* out) {
    for (int x = begin; x < width; ++x) {
        const std::uint8_t* macro = in + 4 * (x / 2);
        PixelToRgb(k, in[2 * x], ChromaOf(k, macro[1], macro[3]), out + 4 * x);
    }
}

}  // namespace frames::convert_rows
