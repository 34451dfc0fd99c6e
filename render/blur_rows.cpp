// The portable loops of the blurs: the reference the vector loops match.
#include "render/blur_rows.h"

#include <cstring>

namespace render::blur_rows {

// The whole of prefix is filled before the first output byte is written, so blurring the row in
// place never feeds blurred pixels back into a sum.
void BoxLinePortable(std::uint8_t* row, int inkFrom, int inkTo, int from, int to, int r,
                     std::uint16_t* prefix) {
    // prefix[i] = the ink before pixel from - r + i.
    const int base = from - r, count = to - from, length = count + 2 * r + 1;
    int i = 0;
    std::uint16_t sum = 0;
    // The bound takes in index inkFrom - base itself, since nothing lies before the first inked
    // pixel either.
    for (; i <= inkFrom - base; ++i) prefix[i] = 0;
    for (int x = inkFrom; x < inkTo; ++x, ++i)
        prefix[i] = sum = static_cast<std::uint16_t>(sum + row[x]);
    for (; i < length; ++i) prefix[i] = sum;
    BoxOutPortable(prefix, 0, count, 2 * r + 1, row + from);
}

void BoxOutPortable(const std::uint16_t* prefix, int begin, int count, int n, std::uint8_t* out) {
    const std::uint32_t inverse = BoxInverse(n);
    for (int x = begin; x < count; ++x) {
        // The cast undoes a wrap of the running sums: 65530 followed by 4 (65540 modulo 2^16)
        // gives 10.
        const std::uint32_t sum = static_cast<std::uint16_t>(prefix[x + n] - prefix[x]);
        // With n = 3 the inverse is 21846, and three taps of 255 give (766 * 21846) >> 16 = 255.
        out[x] = static_cast<std::uint8_t>(((sum + n / 2) * inverse) >> 16);
    }
}

void BoxColumnsPortable(std::uint16_t* sums, const std::uint8_t* in, const std::uint8_t* leaving,
                        std::uint8_t* out, int from, int to, int n) {
    const std::uint32_t inverse = BoxInverse(n);
    for (int x = from; x < to; ++x) {
        const std::uint32_t sum = sums[x] + in[x];
        out[x] = static_cast<std::uint8_t>(((sum + n / 2) * inverse) >> 16);
        // The oldest row goes only after the output is taken, so the sums are ready for the next
        // row's in.
        sums[x] = static_cast<std::uint16_t>(sum - leaving[x]);
    }
}

void Taps3Portable(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                   std::uint8_t* out, int from, int to, int side, int shift) {
    const int centre = (1 << shift) - 2 * side, half = (1 << shift) >> 1;
    for (int x = from; x < to; ++x)
        out[x] = static_cast<std::uint8_t>((side * (a[x] + c[x]) + centre * b[x] + half) >> shift);
}

void FindInkPortable(const std::uint8_t* row, int from, int to, int& first, int& last) {
    // Copying into the integer avoids an unaligned or wrongly typed read of the row.
    auto zero8 = [](const std::uint8_t* p) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v == 0;
    };
    first = from;
    while (first + 8 <= to && zero8(row + first)) first += 8;
    while (first < to && !row[first]) ++first;
    last = to;
    // The backward scan below has no lower bound of its own: it relies on the inked byte at first
    // to stop it.
    if (first == to) return;
    while (last - 8 >= first && zero8(row + last - 8)) last -= 8;
    while (!row[last - 1]) --last;
}

}  // namespace render::blur_rows
