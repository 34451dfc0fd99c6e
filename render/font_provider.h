// The one interface between the renderer and a platform's fonts: GDI in the
// filter, FreeType in the native tests and benchmarks.
//
// Every length it gives is in ems of the face (the face's em square is 1.0),
// with y growing downwards and the origin at the pen position on the baseline,
// so a 2048-unit TrueType face's outline point (1024, 1434) is (0.5, -0.7).
// GDI gets this from a font created with lfHeight = -otmEMSquare (outlines by
// GetGlyphOutlineW with GGO_NATIVE | GGO_UNHINTED, divided by the em square);
// FreeType from FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "render/outline.h"

namespace render {

// A provider's handle of one face at one weight and slant; stable for the
// provider's lifetime, so usable as a cache key. 0 is no face.
using FaceId = std::uint32_t;
inline constexpr FaceId kNoFace = 0;

struct FaceRequest {
    std::u16string_view family;  // as the script names it; matched case-insensitively
    int weight = 400;            // 400 regular, 700 bold (CSS / LOGFONT weights)
    bool italic = false;
};

// In ems, all positive, as GDI's text metrics mean them.
struct FaceMetrics {
    double ascent = 0.8;   // above the baseline: OS/2 usWinAscent (GDI's tmAscent)
    double descent = 0.2;  // below it: OS/2 usWinDescent; ascent + descent is the cell height
    double underlinePosition = 0.1;  // from the baseline down to the underline's top
    double underlineThickness = 0.05;
    double strikeOutPosition = 0.25;  // from the baseline up to the strike-out's top
    double strikeOutThickness = 0.05;
};

// A glyph of a face: the face may be a fallback for a character the asked face lacks.
struct GlyphRef {
    FaceId face = kNoFace;
    std::uint32_t glyph = 0;  // the face's glyph index; 0 is its .notdef
    friend bool operator==(const GlyphRef&, const GlyphRef&) = default;
};

// One glyph of a shaped run.
struct ShapedGlyph {
    GlyphRef ref;
    double advance = 0;  // pen advance along x, ems of the run's face
    double offsetX = 0;  // drawn at pen + offset (marks, kerning the shaper applies)
    double offsetY = 0;
    std::uint32_t cluster = 0;  // index in the run's text of the first UTF-16 unit it shows
};

// Not thread-safe: one per renderer, used from one thread. Implementations
// cache what they like; nothing they return refers into them.
class FontProvider {
  public:
    virtual ~FontProvider() = default;

    // The installed or registered face nearest to the request: a family that
    // matches, else the provider's default family, so only a provider with no
    // font at all gives kNoFace. A weight or slant the family lacks is
    // synthesised (emboldened, slanted outlines), as GDI does.
    virtual FaceId MatchFace(const FaceRequest& request) = 0;

    virtual FaceMetrics Metrics(FaceId face) = 0;

    // The glyph for a code point in `face` or, when it lacks one, in a fallback
    // face that has it; {face, 0} when no face has it.
    virtual GlyphRef FindGlyph(FaceId face, char32_t codePoint) = 0;

    // Shapes one run of text set in one face and read in one direction
    // (rightToLeft: Arabic joined, brackets mirrored, glyphs set from the
    // right): ligatures, marks and complex scripts as the platform's shaper
    // does them, missing glyphs through FindGlyph's fallback. Replaces `out`
    // with the glyphs in visual order, left to right. A provider without a
    // shaper maps one glyph per code point.
    virtual void Shape(FaceId face, std::u16string_view text, bool rightToLeft,
                       std::vector<ShapedGlyph>& out) = 0;

    // The Unicode bidirectional algorithm's embedding levels for one paragraph
    // of text, one per UTF-16 unit into `levels` (even: left to right, odd:
    // right to left), for a paragraph level `base` of 0 or 1, or, with -1, that
    // of its first strong character (0 when it has none). Returns the
    // paragraph's level. A provider without the algorithm gives `base` (0 for
    // -1) everywhere.
    virtual int BidiLevels(std::u16string_view paragraph, int base,
                           std::vector<std::uint8_t>& levels) = 0;

    // The unhinted outline of a glyph (see the units above), with any synthetic
    // bold or slant of its face applied. Replaces `out`; empty for a blank glyph.
    virtual void GlyphOutline(GlyphRef glyph, Path& out) = 0;

    // Makes the families of a font file in memory (a script's embedded fonts)
    // matchable from now on. False when the bytes are no font.
    virtual bool AddFontData(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace render
