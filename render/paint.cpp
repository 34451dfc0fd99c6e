#include "render/paint.h"

#include <algorithm>
#include <cmath>

namespace render {

subtitles::Colour Faded(subtitles::Colour colour, std::uint8_t by) {
    colour.a = static_cast<std::uint8_t>((colour.a * by + 127) / 255);
    return colour;
}

void Paint(frames::Overlay& canvas, const Bitmap& coverage, int dx, int dy,
           subtitles::Colour colour, const Mask& mask, const Span& span) {
    if (colour.a == 0 || coverage.Empty()) return;
    const Rect canvasRect{canvas.left, canvas.top, canvas.left + canvas.width,
                          canvas.top + canvas.height};
    Rect area = coverage.rect.Moved(dx, dy).Intersect(canvasRect);
    if (span.fromX > area.left)
        area.left = static_cast<int>(std::floor(std::min<double>(span.fromX, area.right)));
    if (span.toX < area.right)
        area.right = static_cast<int>(std::ceil(std::max<double>(span.toX, area.left)));
    if (mask.bitmap && !mask.inverse) area = area.Intersect(mask.bitmap->rect);
    if (area.Empty()) return;
    const unsigned alpha = colour.a;
    for (int y = area.top; y < area.bottom; ++y) {
        const std::uint8_t* from = coverage.Row(y - dy) - coverage.rect.left - dx;
        std::uint32_t* to = canvas.pixels.data() +
                            static_cast<std::size_t>(y - canvas.top) * canvas.width - canvas.left;
        for (int x = area.left; x < area.right; ++x) {
            unsigned c = from[x];
            if (!c) continue;
            if (mask.bitmap) {
                const unsigned m = mask.bitmap->At(x, y);
                c = c * (mask.inverse ? 255 - m : m) / 255;
                if (!c) continue;
            }
            if (x < span.fromX + 1 || x + 1 > span.toX) {
                const double share = std::clamp(
                    std::min<double>(x + 1, span.toX) - std::max<double>(x, span.fromX), 0.0, 1.0);
                c = static_cast<unsigned>(c * share + 0.5);
                if (!c) continue;
            }
            const unsigned a = (c * alpha + 127) / 255;
            if (!a) continue;
            const unsigned keep = 255 - a;
            const std::uint32_t d = to[x];
            const unsigned r = (colour.r * a + 127) / 255 + (((d >> 16) & 0xFF) * keep + 127) / 255;
            const unsigned g = (colour.g * a + 127) / 255 + (((d >> 8) & 0xFF) * keep + 127) / 255;
            const unsigned b = (colour.b * a + 127) / 255 + ((d & 0xFF) * keep + 127) / 255;
            const unsigned na = a + ((d >> 24) * keep + 127) / 255;
            to[x] = (std::min(255u, na) << 24) | (std::min(255u, r) << 16) |
                    (std::min(255u, g) << 8) | std::min(255u, b);
        }
    }
}

void CutOutFill(Bitmap& border, const Bitmap& fill, std::uint8_t fillAlpha) {
    const Rect area = border.rect.Intersect(fill.rect);
    for (int y = area.top; y < area.bottom; ++y) {
        std::uint8_t* b = border.Row(y) - border.rect.left;
        const std::uint8_t* f = fill.Row(y) - fill.rect.left;
        for (int x = area.left; x < area.right; ++x) {
            const unsigned fc = f[x];
            if (!fc) continue;
            const unsigned bc = b[x];
            if (bc <= fc) {
                b[x] = 0;
                continue;
            }
            // What the text leaves of the pixel: 1 - fill * alpha, in 1/65025.
            const unsigned open = 65025 - fc * fillAlpha;
            b[x] =
                static_cast<std::uint8_t>(open == 0 ? 0 : std::min(255u, (bc - fc) * 65025 / open));
        }
    }
}

}  // namespace render
