#include "render/layout.h"

#include <algorithm>

namespace render {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000; }

// Scripts written without spaces may break between any two characters.
bool BreaksAnywhere(char16_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

}  // namespace

void LayOut(FontProvider& fonts, std::span<const std::vector<TextPiece>> lines,
            std::span<const RunStyle> styles, double wrapWidth, int wrapStyle, int column,
            LayoutScratch& scratch, TextLayout& out) {
    out.glyphs.clear();
    out.lines.clear();
    std::vector<ShapedGlyph>& shaped = scratch.shaped;
    std::vector<LaidGlyph>& row = scratch.row;
    std::vector<LayoutScratch::Word>& words = scratch.words;
    std::vector<WrapWord>& widths = scratch.widths;
    std::vector<std::uint32_t>& breaks = scratch.breaks;
    double previousAscent = 0, previousDescent = 0;
    double top = 0;
    for (const std::vector<TextPiece>& line : lines) {
        row.clear();
        words.clear();
        widths.clear();
        double ascent = 0, descent = 0;
        double pen = 0, gap = 0;
        bool inWord = false;
        for (const TextPiece& piece : line) {
            if (piece.style >= styles.size()) continue;
            const RunStyle& style = styles[piece.style];
            if (piece.drawing) {
                // It takes the room of its bounding box, but its points are drawn
                // as they are from the box's place (libass: a square drawn from
                // (50, 20) at \an7\pos(100,50) shows at (150, 70), and at \an3
                // its box, not its points, ends at the anchor).
                double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
                for (const Vec2& v : piece.drawing->points) {
                    minX = std::min(minX, v.x);
                    maxX = std::max(maxX, v.x);
                    minY = std::min(minY, v.y);
                    maxY = std::max(maxY, v.y);
                }
                if (piece.drawing->points.empty()) continue;
                LaidGlyph laid;
                laid.x = pen;
                laid.y = -(maxY - minY) * style.emY;
                laid.advance = (maxX - minX) * style.emX;
                laid.style = piece.style;
                laid.drawing = piece.drawing;
                ascent = std::max(ascent, (maxY - minY) * style.emY);
                const auto index = static_cast<std::uint32_t>(row.size());
                row.push_back(laid);
                pen += laid.advance;
                if (!inWord) {
                    widths.push_back({0, words.empty() ? 0 : gap});
                    words.push_back({index, index});
                    gap = 0;
                }
                words.back().end = index + 1;
                widths.back().width = pen - row[words.back().first].x;
                inWord = true;
                continue;
            }
            ascent = std::max(ascent, style.metrics.ascent * style.emY);
            descent = std::max(descent, style.metrics.descent * style.emY);
            fonts.Shape(style.face, piece.text, shaped);
            for (const ShapedGlyph& g : shaped) {
                const char16_t c = g.cluster < piece.text.size() ? piece.text[g.cluster] : u'x';
                LaidGlyph laid;
                laid.ref = g.ref;
                laid.x = pen + g.offsetX * style.emX;
                laid.y = g.offsetY * style.emY;
                laid.advance = g.advance * style.emX + style.spacing;
                laid.style = piece.style;
                laid.blank = IsSpace(c);
                const auto index = static_cast<std::uint32_t>(row.size());
                row.push_back(laid);
                pen += laid.advance;
                if (laid.blank) {
                    gap += laid.advance;
                    inWord = false;
                    continue;
                }
                const bool alone = BreaksAnywhere(c);
                if (!inWord || alone) {
                    widths.push_back({0, words.empty() ? 0 : gap});
                    words.push_back({index, index});
                    gap = 0;
                }
                words.back().end = index + 1;
                widths.back().width = pen - row[words.back().first].x;
                inWord = !alone;
            }
        }
        if (ascent + descent == 0) {
            // A blank line keeps the height of the text around it.
            ascent = previousAscent;
            descent = previousDescent;
        }
        previousAscent = ascent;
        previousDescent = descent;

        WrapWords(widths, wrapWidth, wrapStyle, breaks, scratch.trialBreaks);
        std::size_t next = 0;
        std::uint32_t w = 0;
        do {
            const auto wordEnd =
                next < breaks.size() ? breaks[next++] : static_cast<std::uint32_t>(words.size());
            LaidLine laid;
            laid.first = static_cast<std::uint32_t>(out.glyphs.size());
            laid.ascent = ascent;
            laid.descent = descent;
            // The line's glyphs: all of a hard line with no words (spaces only
            // still underline), else from its first word to its last.
            std::uint32_t from = 0, to = static_cast<std::uint32_t>(row.size());
            if (!words.empty()) {
                from = w == 0 ? 0 : words[w].first;
                to = wordEnd >= words.size() ? to : words[wordEnd - 1].end;
                if (wordEnd > w) to = std::max(to, words[wordEnd - 1].end);
            }
            const double origin = from < row.size() ? row[from].x : 0;
            double right = 0;
            for (std::uint32_t g = from; g < to; ++g) {
                LaidGlyph glyph = row[g];
                glyph.x -= origin;
                right = std::max(right, glyph.x + glyph.advance);
                out.glyphs.push_back(glyph);
            }
            // Trailing spaces take no room in the line's width.
            double inked = 0;
            for (std::uint32_t g = from; g < to; ++g)
                if (!row[g].blank) inked = std::max(inked, row[g].x - origin + row[g].advance);
            laid.width = inked > 0 ? inked : right;
            laid.end = static_cast<std::uint32_t>(out.glyphs.size());
            laid.y = top;
            top += ascent + descent;
            out.lines.push_back(laid);
            w = wordEnd;
        } while (w < words.size());
    }
    out.width = 0;
    for (const LaidLine& l : out.lines) out.width = std::max(out.width, l.width);
    out.height = top;
    for (LaidLine& l : out.lines)
        l.x = column == 0 ? 0 : column == 1 ? (out.width - l.width) / 2 : out.width - l.width;
}

}  // namespace render
