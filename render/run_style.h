// The concrete values a cue is drawn with at one moment, in frame pixels:
// what the renderer's stages take, filled from the subtitle model.
#pragma once

#include <cstdint>
#include <optional>

#include "render/bitmap.h"
#include "render/font_provider.h"
#include "render/outline.h"
#include "render/transform.h"
#include "subtitles/document.h"

namespace render {

enum class Karaoke : std::uint8_t {
    None,
    Switch,   // \k: the secondary colour until the syllable starts, then the primary
    Sweep,    // \kf: the primary colour sweeps across the syllable from left to right
    Outline,  // \ko: like \k, and no border until the syllable starts
};

struct RunStyle {
    FaceId face = kNoFace;
    FaceMetrics metrics;
    double emX = 40;     // pixels per em across (font size, \fscx, the picture's stretch)
    double emY = 40;     // and down
    double spacing = 0;  // added after each glyph (\fsp)
    bool underline = false;
    bool strikeOut = false;
    subtitles::Colour primary{255, 255, 255, 255};
    subtitles::Colour secondary{255, 0, 0, 255};  // karaoke's unsung colour
    subtitles::Colour outline{0, 0, 0, 255};
    subtitles::Colour back{0, 0, 0, 128};  // shadow
    double borderX = 0;                    // border radii, pixels
    double borderY = 0;
    double shadowX = 0;  // shadow offset, pixels
    double shadowY = 0;
    int edgeBlur = 0;         // \be passes
    double blur = 0;          // \blur, as a standard deviation in pixels
    TextTransform transform;  // its origin is set per cue
    Karaoke karaoke = Karaoke::None;
    double karaokeSung = 1;  // 0..1: how much of the syllable has been sung
};

// A clip in frame pixels: a rectangle, or a path filled non-zero.
struct Clip {
    std::optional<Rect> rect;
    std::optional<Path> path;
    bool inverse = false;  // \iclip: draw only outside
};

// Bounds that keep any script's cost within a frame's budget.
inline constexpr double kMaxBorder = 64;    // pixels of border radius
inline constexpr double kMaxShadow = 2048;  // pixels of shadow offset
inline constexpr double kMaxBlur = 32;      // pixels of \blur deviation
inline constexpr int kMaxEdgeBlur = 16;     // \be passes

}  // namespace render
