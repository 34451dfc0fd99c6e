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

// Characters that may start right-to-left text: Hebrew to the Arabic
// extensions, their presentation forms, the right-to-left marks and
// overrides, and the right-to-left scripts beyond the first plane. Text with
// none of them is all left to right, and the bidi algorithm is skipped.
bool MayReadRightToLeft(std::u16string_view text) {
    for (const char16_t c : text)
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
            (c >= 0xFE70 && c <= 0xFEFF) || c == 0x200F || c == 0x202B || c == 0x202E ||
            c == 0x2067 || c == 0xD802 || c == 0xD803 || c == 0xD83A || c == 0xD83B)
            return true;
    return false;
}

// The bidi algorithm's last step over a line's glyphs: from the highest level
// down to the lowest odd one, every stretch at that level or above is
// reversed. Each bidi paragraph (a run of equal `runs`) is reordered apart.
void ToVisualOrder(std::span<const std::uint8_t> levels, std::span<const std::uint32_t> runs,
                   std::span<std::uint32_t> order) {
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        while (end < order.size() && runs[order[end]] == runs[order[start]]) ++end;
        int highest = 0, lowest = 255;
        for (std::size_t i = start; i < end; ++i) {
            highest = std::max<int>(highest, levels[order[i]]);
            lowest = std::min<int>(lowest, levels[order[i]]);
        }
        for (int level = highest; level >= (lowest | 1); --level) {
            for (std::size_t i = start; i < end;) {
                if (levels[order[i]] < level) {
                    ++i;
                    continue;
                }
                std::size_t j = i;
                while (j < end && levels[order[j]] >= level) ++j;
                std::reverse(order.begin() + i, order.begin() + j);
                i = j;
            }
        }
        start = end;
    }
}

}  // namespace

void LayOut(FontProvider& fonts, std::span<const std::vector<TextPiece>> lines,
            std::span<const RunStyle> styles, double wrapWidth, int wrapStyle, int column,
            Bidi bidi, LayoutScratch& scratch, TextLayout& out) {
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
        scratch.rowLevels.clear();
        scratch.rowRuns.clear();
        scratch.rowOffsets.clear();
        words.clear();
        widths.clear();
        double ascent = 0, descent = 0;
        double pen = 0, gap = 0;
        bool inWord = false;

        // Embedding levels: of the whole line as one paragraph (drawings count
        // as objects in it), or of each piece when it is set apart.
        bool mixed = false;
        for (const TextPiece& piece : line)
            mixed = mixed || (!piece.drawing && MayReadRightToLeft(piece.text));
        const bool whole = mixed && bidi == Bidi::WholeLine;
        if (whole) {
            scratch.paragraph.clear();
            scratch.pieceStarts.clear();
            for (const TextPiece& piece : line) {
                scratch.pieceStarts.push_back(static_cast<std::uint32_t>(scratch.paragraph.size()));
                if (piece.drawing)
                    scratch.paragraph += u'\uFFFC';
                else
                    scratch.paragraph += piece.text;
            }
            fonts.BidiLevels(scratch.paragraph, -1, scratch.levels);
        }
        auto push = [&](const LaidGlyph& laid, std::uint8_t level, std::uint32_t run,
                        double offset) {
            row.push_back(laid);
            scratch.rowLevels.push_back(level);
            scratch.rowRuns.push_back(run);
            scratch.rowOffsets.push_back(offset);
        };

        for (std::size_t p = 0; p < line.size(); ++p) {
            const TextPiece& piece = line[p];
            if (piece.style >= styles.size()) continue;
            const RunStyle& style = styles[piece.style];
            const auto run = static_cast<std::uint32_t>(bidi == Bidi::PerRun ? p : 0);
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
                push(laid, whole ? scratch.levels[scratch.pieceStarts[p]] : 0, run, 0);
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
            const std::uint8_t* levels = nullptr;
            if (whole) {
                levels = scratch.levels.data() + scratch.pieceStarts[p];
            } else if (mixed && MayReadRightToLeft(piece.text)) {
                fonts.BidiLevels(piece.text, 0, scratch.levels);
                levels = scratch.levels.data();
            }
            // Shaped by stretches of one level, each one's glyphs in reading order.
            for (std::size_t from = 0; from < piece.text.size();) {
                std::size_t to = piece.text.size();
                const std::uint8_t level = levels ? levels[from] : 0;
                if (levels) {
                    to = from + 1;
                    while (to < piece.text.size() && levels[to] == level) ++to;
                }
                const bool rightToLeft = (level & 1) != 0;
                fonts.Shape(style.face, piece.text.substr(from, to - from), rightToLeft, shaped);
                if (rightToLeft) std::reverse(shaped.begin(), shaped.end());
                for (const ShapedGlyph& g : shaped) {
                    const std::size_t at = from + g.cluster;
                    const char16_t c = at < piece.text.size() ? piece.text[at] : u'x';
                    LaidGlyph laid;
                    laid.ref = g.ref;
                    laid.x = pen + g.offsetX * style.emX;
                    laid.y = g.offsetY * style.emY;
                    laid.advance = g.advance * style.emX + style.spacing;
                    laid.style = piece.style;
                    laid.blank = IsSpace(c);
                    const auto index = static_cast<std::uint32_t>(row.size());
                    push(laid, level, run, g.offsetX * style.emX);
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
                from = to;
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
            std::vector<std::uint32_t>& visual = scratch.visual;
            visual.clear();
            for (std::uint32_t g = from; g < to; ++g) visual.push_back(g);
            if (mixed) {
                // Spaces ending the line stay at its end on the right, where
                // they take no room.
                for (std::uint32_t g = to; g > from && row[g - 1].blank; --g)
                    scratch.rowLevels[g - 1] = 0;
                ToVisualOrder(scratch.rowLevels, scratch.rowRuns, visual);
            }
            double x = 0, right = 0, inked = 0;
            for (const std::uint32_t g : visual) {
                LaidGlyph glyph = row[g];
                glyph.x = x + scratch.rowOffsets[g];
                x += glyph.advance;
                right = std::max(right, glyph.x + glyph.advance);
                // Trailing spaces take no room in the line's width.
                if (!glyph.blank) inked = std::max(inked, glyph.x + glyph.advance);
                out.glyphs.push_back(glyph);
            }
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
