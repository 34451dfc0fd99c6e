// The portable loops of the blurs: the reference the vector loops match.
#include "render/blur_rows.h"

namespace render::blur_rows {

void BoxLinePortable(const std::uint8_t* line, int count, int r, std::uint8_t* out,
                     std::uint16_t*) {
    const int n = 2 * r + 1;
    const std::uint32_t inverse = BoxInverse(n);
    std::uint32_t sum = 0;
    for (int k = 0; k < 2 * r; ++k) sum += line[k];
    for (int x = 0; x < count; ++x) {
        sum += line[x + 2 * r];
        out[x] = static_cast<std::uint8_t>(((sum + n / 2) * inverse) >> 16);
        sum -= line[x];
    }
}

void BoxColumnsPortable(std::uint16_t* sums, const std::uint8_t* in, const std::uint8_t* leaving,
                        std::uint8_t* out, int from, int to, int n) {
    const std::uint32_t inverse = BoxInverse(n);
    for (int x = from; x < to; ++x) {
        const std::uint32_t sum = sums[x] + in[x];
        out[x] = static_cast<std::uint8_t>(((sum + n / 2) * inverse) >> 16);
        sums[x] = static_cast<std::uint16_t>(sum - leaving[x]);
    }
}

void Taps3Portable(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                   std::uint8_t* out, int from, int to, int side, int shift) {
    const int centre = (1 << shift) - 2 * side, half = (1 << shift) >> 1;
    for (int x = from; x < to; ++x)
        out[x] = static_cast<std::uint8_t>((side * (a[x] + c[x]) + centre * b[x] + half) >> shift);
}

}  // namespace render::blur_rows
