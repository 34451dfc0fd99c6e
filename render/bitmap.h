// 8-bit coverage images and the integer rectangles they occupy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace render {

// Half-open integer rectangles and the coverage image laid out over one. The right and bottom
// edges lie just outside, so a width is a plain difference. Bitmap takes x and y in the same
// coordinates as its rect and subtracts the rect's origin to find a pixel.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool Empty() const { return right <= left || bottom <= top; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Rectangles that lie apart give a negative size: 0..4 with 6..9 gives left 6 and right 4, so
    // check Empty before using Width.
    Rect Intersect(const Rect& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
    }
    Rect Union(const Rect& o) const {
        if (Empty()) return o;
        if (o.Empty()) return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                std::max(bottom, o.bottom)};
    }
    Rect Grown(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    Rect Moved(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Coverage 0..255 of the pixels of `rect`, rows top-down. Outside it: 0.
struct Bitmap {
    Rect rect;
    std::vector<std::uint8_t> pixels;

    bool Empty() const { return rect.Empty(); }
    void Reset(const Rect& r) {
        // An inverted rect becomes all zeros, since a negative width cast to size_t would ask for
        // a huge buffer.
        rect = r.Empty() ? Rect{} : r;
        pixels.assign(static_cast<std::size_t>(rect.Width()) * rect.Height(), 0);
    }
    // y must lie within rect. With rect from 10,20 to 14,23, Row(21) starts at index 4, the pixel
    // at 10,21.
    std::uint8_t* Row(int y) {
        return pixels.data() + static_cast<std::size_t>(y - rect.top) * rect.Width();
    }
    const std::uint8_t* Row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y - rect.top) * rect.Width();
    }
    std::uint8_t At(int x, int y) const {
        if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) return 0;
        return Row(y)[x - rect.left];
    }
};

}  // namespace render
