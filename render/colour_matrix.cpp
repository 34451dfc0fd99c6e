/*
 * Takes an RGB colour apart into luma and two colour differences with the script matrix's weights,
 * then rebuilds RGB with the frame matrix's weights. A colour whose script names no matrix, or the
 * frame's own, is returned untouched and so suffers no rounding.
 */
#include "render/colour_matrix.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace render {
namespace {

using subtitles::ColourMatrix;

std::optional<frames::YuvMatrix> Named(ColourMatrix m) {
    switch (m) {
        case ColourMatrix::Bt601Tv:
        case ColourMatrix::Bt601Pc:
        case ColourMatrix::FccTv:
        case ColourMatrix::FccPc:
            return frames::YuvMatrix::Bt601;
        case ColourMatrix::Bt709Tv:
        case ColourMatrix::Bt709Pc:
        case ColourMatrix::Smpte240mTv:
        case ColourMatrix::Smpte240mPc:
            return frames::YuvMatrix::Bt709;
        case ColourMatrix::Unspecified:
        case ColourMatrix::None:
            break;
    }
    return std::nullopt;
}

std::uint8_t Byte(double v) {
    // Strong colours can land outside 0 to 255 after the conversion; clamping before the cast
    // keeps them from wrapping.
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

}  // namespace

subtitles::Colour ForFrame(subtitles::Colour colour, ColourMatrix script, frames::YuvMatrix frame) {
    const std::optional<frames::YuvMatrix> from = Named(script);
    if (!from || *from == frame) return colour;
    const frames::LumaWeights s = frames::WeightsOf(*from), f = frames::WeightsOf(frame);
    const double r = colour.r, g = colour.g, b = colour.b;
    const double y = s.kr * r + (1 - s.kr - s.kb) * g + s.kb * b;
    const double pb = (b - y) / (2 * (1 - s.kb));
    const double pr = (r - y) / (2 * (1 - s.kr));
    const double r2 = y + 2 * (1 - f.kr) * pr;
    const double b2 = y + 2 * (1 - f.kb) * pb;
    // Green is what remains of the luma, so red and blue must be known first. A grey has no colour
    // differences and comes back as it was.
    const double g2 = (y - f.kr * r2 - f.kb * b2) / (1 - f.kr - f.kb);
    return {Byte(r2), Byte(g2), Byte(b2), colour.a};
}

}  // namespace render
