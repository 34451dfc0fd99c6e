// A cue's concrete values at one moment: what the renderer draws, with every
// \move, \fad/\fade, \t and karaoke of the script already applied.
//
// Units: positions, sizes, borders, shadows, spacing and clips are in script
// coordinates (the document's PlayResX x PlayResY space, y downwards); angles in
// degrees (counter-clockwise as seen on screen for \frz); times in milliseconds.
// Views (text, font names, paths) point into the document or into the
// EvaluatedCue itself, and stay valid while both live unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "subtitles/document.h"
#include "subtitles/drawing.h"

namespace subtitles {

struct KaraokeState {
    KaraokeKind kind = KaraokeKind::None;
    std::int64_t startMs = 0;     // from the cue's start
    std::int64_t durationMs = 0;  // the syllable's own length
    // How much of the syllable shows in primary, 0..1: for Sweep the elapsed part
    // of its duration; for Switch and Outline 0 before its start and 1 from it.
    double fill = 0;
    friend bool operator==(const KaraokeState&, const KaraokeState&) = default;
};

struct EvaluatedRun {
    std::u16string_view text;  // no line break inside; empty for a drawing
    bool breakBefore = false;  // a hard line break (\N, or \n with wrap style 2) precedes it

    std::u16string_view fontName;
    // The font's cell height (ascent + descent, as a positive GDI height means),
    // not its em: a font scaled so that ascent + descent = fontSize.
    double fontSize = 20;
    int weight = 400;  // 400 regular, 700 bold, or \b's own weight (100..900)
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    // a is opacity (255 opaque); the cue's fade is NOT multiplied in.
    Colour primary{255, 255, 255, 255};
    Colour secondary{255, 0, 0, 255};  // karaoke's colour before a syllable fills
    Colour outline{0, 0, 0, 255};      // also the box of BorderStyle::OpaqueBox
    Colour back{0, 0, 0, 255};         // the shadow (of the text, or of the box)
    // Outline widths and shadow offsets (right and down positive): in script
    // coordinates when Document::scaledBorderAndShadow, else in output pixels.
    double borderX = 2;
    double borderY = 2;
    double shadowX = 2;
    double shadowY = 2;
    int be = 0;         // \be: passes of edge softening, 0..kMaxBe
    double blur = 0;    // \blur: Gaussian radius, 0..kMaxBlur
    double scaleX = 1;  // \fscx/100
    double scaleY = 1;
    double spacing = 0;  // extra advance after each character
    double rotX = 0;     // \frx, \fry, \frz, degrees
    double rotY = 0;
    double rotZ = 0;
    double shearX = 0;  // \fax, \fay: factors
    double shearY = 0;
    int encoding = 1;  // the style's or \fe's Windows character set
    KaraokeState karaoke;

    // Drawing mode (\p1 and up): the run draws `drawing` in place of text.
    int drawingScale = 0;              // 0: text
    double drawingBaselineOffset = 0;  // \pbo, script coordinates, downwards
    PathView drawing;
};

struct EvaluatedClip {
    ClipKind kind = ClipKind::None;
    bool inverse = false;  // \iclip: draw only outside
    // Rectangle: left, top, right, bottom with left <= right and top <= bottom.
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    PathView path;  // Path
};

struct EvaluatedCue {
    std::size_t cue = 0;  // index into Document::cues
    int layer = 0;
    int alignment = 2;  // numpad: 1 bottom-left ... 9 top-right
    // The point the alignment anchors to (\pos, or \move at this time); nullopt
    // when the cue is placed by its margins and stacking level.
    std::optional<Point> position;
    // The centre of \frx/\fry/\frz (\org); nullopt: the anchor point.
    std::optional<Point> origin;
    Margins margins;
    int stackLevel = 0;
    int wrapStyle = 0;  // \q, else the document's
    BorderStyle borderStyle = BorderStyle::OutlineAndShadow;
    double fade = 1;  // opacity factor from \fad/\fade, 0..1, applied to every colour
    EvaluatedClip clip;
    std::vector<EvaluatedRun> runs;  // in reading order; reused between calls
    // The runs' text widened to UTF-16, which their views point into. A vector,
    // so that moving the cue moves the buffer and leaves the views good.
    std::vector<char16_t> textUnits;
    // True when some value here changes from this millisecond to the next
    // (a move, fade, \t or \kf in progress, or a karaoke syllable starting).
    bool animated = false;
};

inline constexpr int kMaxBe = 100;
inline constexpr double kMaxBlur = 100;

// The values of document.cues[cue] at ms (absolute, like Cue::startMs). out is
// overwritten; a warm out does not allocate. Times outside the cue are clamped
// to it. Pure: the same arguments give the same values.
void EvaluateCue(const Document& document, std::size_t cue, std::int64_t ms, EvaluatedCue& out);

}  // namespace subtitles
