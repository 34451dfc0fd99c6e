// Text set into lines: shaping through the font provider, break opportunities,
// wrapping by the format's styles, line heights from the faces' cell metrics.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/font_provider.h"
#include "render/run_style.h"
#include "render/wrap.h"

namespace render {

// One run of text in one style (an index into the styles), or a drawing: a
// path in units of the style's em scale, set on the baseline like one glyph.
struct TextPiece {
    std::u16string_view text;
    std::uint32_t style = 0;
    const Path* drawing = nullptr;
};

struct LaidGlyph {
    GlyphRef ref;
    double x = 0;  // pen position from the line's left, pixels
    double y = 0;  // and from its baseline (marks, shaper offsets)
    double advance = 0;
    std::uint32_t style = 0;
    bool blank = false;             // a space: no ink, but underlines cross it
    const Path* drawing = nullptr;  // drawn in place of a glyph
};

struct LaidLine {
    std::uint32_t first = 0;  // glyphs [first, end)
    std::uint32_t end = 0;
    double width = 0;
    double ascent = 0;
    double descent = 0;
    double x = 0;  // left and top in the block
    double y = 0;
};

struct TextLayout {
    std::vector<LaidGlyph> glyphs;
    std::vector<LaidLine> lines;
    double width = 0;  // of the block
    double height = 0;
};

// How right-to-left text is set among the runs of a line.
enum class Bidi : std::uint8_t {
    // Each run is a left-to-right paragraph of its own, and runs follow each
    // other from left to right: ASS as VSFilter and libass set it.
    PerRun,
    // Each hard line is one paragraph, whatever its runs, read in the direction
    // of its first strong character.
    WholeLine,
};

// Buffers LayOut reuses from call to call, so a warm layout allocates nothing.
struct LayoutScratch {
    struct Word {
        std::uint32_t first = 0;  // glyphs of the hard line, [first, end)
        std::uint32_t end = 0;
    };
    std::vector<ShapedGlyph> shaped;
    std::vector<LaidGlyph> row;           // the hard line's glyphs, in reading order
    std::vector<std::uint8_t> rowLevels;  // each one's embedding level
    std::vector<std::uint32_t> rowRuns;   // the bidi paragraph it belongs to
    std::vector<double> rowOffsets;       // its shaper's x offset
    std::vector<std::uint32_t> visual;    // a line's glyphs in visual order
    std::u16string paragraph;
    std::vector<std::uint32_t> pieceStarts;  // each piece's start in it
    std::vector<std::uint8_t> levels;
    std::vector<Word> words;
    std::vector<WrapWord> widths;
    std::vector<std::uint32_t> breaks;
    std::vector<std::uint32_t> trialBreaks;
};

// Lays out hard lines (pieces between \N) into `out`: wrapped within wrapWidth
// by wrapStyle (see WrapWords) in reading order, each line then set in visual
// order by `bidi` and placed by the alignment's column (0 left, 1 centre,
// 2 right) in a block as wide as the widest line.
void LayOut(FontProvider& fonts, std::span<const std::vector<TextPiece>> lines,
            std::span<const RunStyle> styles, double wrapWidth, int wrapStyle, int column,
            Bidi bidi, LayoutScratch& scratch, TextLayout& out);

}  // namespace render
