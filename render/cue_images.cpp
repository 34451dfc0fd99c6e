/*
 * Append makes three passes over the parts, and the order it pushes images in is their painting
 * order. Ink goes through Emit, which cuts it to the frame and the clip and pushes images pointing
 * straight at existing pixels where it can. Pixels that must change first (a fractional shadow
 * shift, a mask, a border with its fill cut out, a split karaoke column) go into a bitmap from
 * Take, reused only after Reset. Images own no pixels, so the parts, and any glyph cache bitmaps
 * they show, must outlive them.
 */
#include "render/cue_images.h"

#include <algorithm>
#include <cmath>

#include "render/paint.h"

namespace render {
namespace {

using frames::CoverageImage;

// x / 255 rounded, exact for 0..65535.
inline unsigned Div255(unsigned x) { return ((x + 128) * 257) >> 16; }

Vec2 ShadowOf(const RunStyle& s) {
    return {std::clamp(s.shadowX, -kMaxShadow, kMaxShadow),
            std::clamp(s.shadowY, -kMaxShadow, kMaxShadow)};
}

// `in` moved right and down by fx/16 and fy/16 of a pixel (bilinear), into a
// bitmap one pixel wider and taller.
void ShiftBySixteenths(const Bitmap& in, int fx, int fy, Bitmap& out) {
    const Rect r = in.rect;
    out.Reset({r.left, r.top, r.right + 1, r.bottom + 1});
    // The four weights sum to 256: fx = 4, fy = 8 gives 96, 32, 96 and 32. So full coverage stays
    // 255 after the rounding shift by 8 and cannot overflow a byte.
    const int w00 = (16 - fx) * (16 - fy), w10 = fx * (16 - fy), w01 = (16 - fx) * fy,
              w11 = fx * fy;
    for (int y = out.rect.top; y < out.rect.bottom; ++y) {
        std::uint8_t* to = out.Row(y);
        for (int x = out.rect.left; x < out.rect.right; ++x) {
            const int v = w00 * in.At(x, y) + w10 * in.At(x - 1, y) + w01 * in.At(x, y - 1) +
                          w11 * in.At(x - 1, y - 1);
            to[x - out.rect.left] = static_cast<std::uint8_t>((v + 128) >> 8);
        }
    }
}

// Gives `b` the rectangle `r` without clearing it: every pixel is written next.
void Resize(Bitmap& b, const Rect& r) {
    // Pixels may hold values from an earlier use, so a caller that skips one would show stale
    // coverage.
    b.rect = r;
    b.pixels.resize(static_cast<std::size_t>(r.Width()) * r.Height());
}

}  // namespace

// The bitmap comes with whatever it last held. Growing a deque at its end leaves references to its
// elements valid, so earlier results survive later calls.
Bitmap& CueImages::Take() {
    if (used_ == bitmaps_.size()) bitmaps_.emplace_back();
    return bitmaps_[used_++];
}

// `area` is in frame pixels and must lie inside the moved coverage, because its rows are read
// without a bounds check.
const Bitmap& CueImages::Masked(const Bitmap& coverage, int dx, int dy, const Rect& area,
                                const ImageClip& clip) {
    Bitmap& out = Take();
    Resize(out, area);
    for (int y = area.top; y < area.bottom; ++y) {
        // Both row pointers are biased so that a frame x indexes them directly: from[x] is the
        // coverage pixel at x - dx.
        const std::uint8_t* from = coverage.Row(y - dy) - coverage.rect.left - dx;
        std::uint8_t* to = out.Row(y) - area.left;
        for (int x = area.left; x < area.right; ++x) {
            const unsigned m = clip.mask->At(x, y);
            // Coverage 200 under mask 51 with an inverse clip gives 200 * 204 / 255 = 160.
            to[x] = static_cast<std::uint8_t>(Div255(from[x] * (clip.inverse ? 255 - m : m)));
        }
    }
    return out;
}

void CueImages::Emit(const Bitmap& coverage, int dx, int dy, subtitles::Colour colour,
                     const ImageClip& clip, const Rect& within,
                     std::vector<frames::CoverageImage>& images) {
    if (colour.a == 0 || coverage.Empty()) return;
    Rect area = coverage.rect.Moved(dx, dy).Intersect(within);
    if (area.Empty()) return;
    auto push = [&](const Bitmap& from, int fdx, int fdy, const Rect& r) {
        if (r.Empty()) return;
        CoverageImage image;
        image.left = r.left;
        image.top = r.top;
        image.width = r.Width();
        image.height = r.Height();
        image.stride = from.rect.Width();
        // The stride stays the source's full width, so a crop is only a moved start pointer and a
        // smaller size, with no copy.
        image.coverage = from.Row(r.top - fdy) + (r.left - fdx - from.rect.left);
        image.r = colour.r;
        image.g = colour.g;
        image.b = colour.b;
        image.a = colour.a;
        images.push_back(image);
    };
    switch (clip.kind) {
        case ImageClip::Kind::None:
            push(coverage, dx, dy, area);
            return;
        case ImageClip::Kind::Rectangle: {
            const Rect hole = area.Intersect(clip.rect);
            if (!clip.inverse) {
                push(coverage, dx, dy, hole);
            } else if (hole.Empty()) {
                push(coverage, dx, dy, area);
            } else {
                // What lies around the rectangle: above, beside and below it.
                push(coverage, dx, dy, {area.left, area.top, area.right, hole.top});
                // The side strips span only the hole's rows, so no pixel is emitted twice and
                // translucent ink is not painted double. Area {0, 0, 100, 40} around hole {20, 10,
                // 60, 30} leaves 1000 + 400 + 800 + 1000 pixels, which is 4000 less the hole's
                // 800.
                push(coverage, dx, dy, {area.left, hole.top, hole.left, hole.bottom});
                push(coverage, dx, dy, {hole.right, hole.top, area.right, hole.bottom});
                push(coverage, dx, dy, {area.left, hole.bottom, area.right, area.bottom});
            }
            return;
        }
        case ImageClip::Kind::Mask: {
            // An inverse clip keeps the whole area, so the mask is then also asked for pixels
            // outside its own rectangle.
            if (!clip.inverse) area = area.Intersect(clip.mask->rect);
            if (area.Empty()) return;
            const Bitmap& masked = Masked(coverage, dx, dy, area, clip);
            push(masked, 0, 0, masked.rect);
            return;
        }
    }
}

void CueImages::Fill(const Part& part, const RunStyle& style, std::uint8_t fade,
                     const ImageClip& clip, const Rect& within,
                     std::vector<frames::CoverageImage>& images) {
    const subtitles::Colour primary = Faded(style.primary, fade);
    const PlacedBitmap fill = part.Fill();
    if (style.karaoke == Karaoke::None) {
        Emit(*fill.bitmap, fill.dx, fill.dy, primary, clip, within, images);
        return;
    }
    const subtitles::Colour secondary = Faded(style.secondary, fade);
    // The sung part left of toX in the primary colour, the rest in the
    // secondary; the column toX falls in takes both, by its share (a toX that
    // is not a number sings it all).
    const double toX = part.sungToX;
    const Bitmap* from = fill.bitmap;
    int dx = fill.dx, dy = fill.dy;
    ImageClip rest = clip;
    if (clip.kind == ImageClip::Kind::Mask) {
        // Masked once; the sweep then splits the masked copy.
        Rect area = from->rect.Moved(dx, dy).Intersect(within);
        if (!clip.inverse) area = area.Intersect(clip.mask->rect);
        if (area.Empty()) return;
        from = &Masked(*from, dx, dy, area, clip);
        dx = dy = 0;
        // The copy is already masked and in frame pixels; keeping the clip would apply the mask a
        // second time.
        rest = {};
    }
    const Rect r = from->rect.Moved(dx, dy);
    // Written as a negation so that a toX that is not a number lands here, as does the default
    // infinity.
    if (!(toX < r.right)) {
        Emit(*from, dx, dy, primary, rest, within, images);
        return;
    }
    if (toX <= r.left) {
        Emit(*from, dx, dy, secondary, rest, within, images);
        return;
    }
    // Here r.left < toX < r.right, so the cast is in range and x is a column of the bitmap. For
    // toX = 12.25, columns before 12 are sung, and coverage 200 in column 12 becomes 50 primary
    // and 150 secondary. A whole toX has no shared column, and x itself starts the unsung part.
    const int x = static_cast<int>(std::floor(toX));
    Emit(*from, dx, dy, primary, rest, within.Intersect({r.left, r.top, x, r.bottom}), images);
    int unsungFrom = x;
    if (toX > x) {
        const double sung = toX - x, unsung = x + 1 - toX;
        Bitmap& first = Take();
        Bitmap& second = Take();
        Resize(first, {x, r.top, x + 1, r.bottom});
        Resize(second, first.rect);
        const std::uint8_t* at = from->Row(r.top - dy) + (x - dx - from->rect.left);
        for (int y = 0; y < r.Height(); ++y, at += from->rect.Width()) {
            // The bitmaps are one pixel wide, so y alone indexes them, while `at` steps down the
            // source by its row width.
            first.pixels[y] = static_cast<std::uint8_t>(*at * sung + 0.5);
            second.pixels[y] = static_cast<std::uint8_t>(*at * unsung + 0.5);
        }
        Emit(first, 0, 0, primary, rest, within, images);
        Emit(second, 0, 0, secondary, rest, within, images);
        unsungFrom = x + 1;
    }
    Emit(*from, dx, dy, secondary, rest, within.Intersect({unsungFrom, r.top, r.right, r.bottom}),
         images);
}

void CueImages::Append(std::span<const Part> parts, std::span<const RunStyle> styles,
                       std::uint8_t fade, const ImageClip& clip, const Rect& frame,
                       std::vector<frames::CoverageImage>& images) {
    for (const Part& p : parts) {
        const RunStyle& s = styles[p.style];
        const Vec2 shadow = ShadowOf(s);
        if (!p.shadow || (!shadow.x && !shadow.y)) continue;
        const subtitles::Colour back = Faded(s.back, fade);
        if (back.a == 0) continue;
        // The shadow is the bordered shape (else the text) at an offset; a
        // fraction of a pixel is taken by a shifted copy.
        const PlacedBitmap shape = p.Border().Empty() ? p.Fill() : p.Border();
        // Floor keeps the fraction non-negative for shadows to the left or upwards too: -1.25
        // becomes -2 plus 12 sixteenths.
        const int dx = static_cast<int>(std::floor(shadow.x)) + shape.dx;
        const int dy = static_cast<int>(std::floor(shadow.y)) + shape.dy;
        const int fx = static_cast<int>(std::lround((shadow.x - std::floor(shadow.x)) * 16));
        const int fy = static_cast<int>(std::lround((shadow.y - std::floor(shadow.y)) * 16));
        // A fraction can round up to 16, as 1.98 does, which is one more whole pixel; such shifts
        // need no copy.
        if ((fx == 0 || fx == 16) && (fy == 0 || fy == 16)) {
            Emit(*shape.bitmap, dx + fx / 16, dy + fy / 16, back, clip, frame, images);
            continue;
        }
        Bitmap& moved = Take();
        ShiftBySixteenths(*shape.bitmap, fx, fy, moved);
        Emit(moved, dx, dy, back, clip, frame, images);
    }
    for (const Part& p : parts) {
        const RunStyle& s = styles[p.style];
        const subtitles::Colour outline = Faded(s.outline, fade);
        if (p.box) {
            Emit(p.fill, 0, 0, outline, clip, frame, images);
            continue;
        }
        const PlacedBitmap border = p.Border();
        if (border.Empty() || outline.a == 0) continue;
        // With outline karaoke the border stays hidden until some of the run is sung.
        if (s.karaoke == Karaoke::Outline && s.karaokeSung <= 0) continue;
        // Karaoke may show either colour over the border, so the lower alpha decides: the shortcut
        // below holds only when both are opaque.
        const std::uint8_t fillAlpha =
            s.karaoke == Karaoke::None
                ? Faded(s.primary, fade).a
                : std::min(Faded(s.primary, fade).a, Faded(s.secondary, fade).a);
        if (fillAlpha == 255) {
            // Opaque text covers the border under it: all of the border and the
            // text over it give what the rim would.
            Emit(*border.bitmap, border.dx, border.dy, outline, clip, frame, images);
            continue;
        }
        // Fill and border share their offset (the cache's, or none).
        Bitmap& rim = Take();
        // The border may be the glyph cache's own bitmap, so the fill is cut out of a copy.
        rim.rect = border.bitmap->rect;
        rim.pixels.assign(border.bitmap->pixels.begin(), border.bitmap->pixels.end());
        CutOutFill(rim, *p.Fill().bitmap, fillAlpha);
        Emit(rim, border.dx, border.dy, outline, clip, frame, images);
    }
    for (const Part& p : parts)
        if (!p.box) Fill(p, styles[p.style], fade, clip, frame, images);
}

}  // namespace render
