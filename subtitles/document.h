// The style model: what to draw and when, in the script's coordinate space.
// Rasterising is the subtitle filter's job; nothing here knows about pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace subtitles {

enum class SubtitleFormat { SubRip, SubStationAlpha, AdvancedSubStationAlpha, WebVtt, MicroDvd };

enum class TextEncoding { Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be, Windows1251, Windows1252 };

// a = opacity: 255 is opaque, 0 invisible (SSA's alpha is the inverse; the parser converts).
struct Colour {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;
    friend bool operator==(const Colour&, const Colour&) = default;
};

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Left and right from the script's edges; vertical from the top or the bottom
// edge, whichever the alignment anchors to (middle rows ignore it).
struct Margins {
    int left = 0;
    int right = 0;
    int vertical = 0;
    friend bool operator==(const Margins&, const Margins&) = default;
};

// SSA's BorderStyle: 1 = outline and drop shadow, 3 = opaque box behind the text.
enum class BorderStyle { OutlineAndShadow = 1, OpaqueBox = 3 };

// A stretch of text with one style. No line breaks inside: those split Lines.
struct Run {
    std::u16string text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    Colour primary{255, 255, 255, 255};
    Colour outline{0, 0, 0, 255};
    Colour back{0, 0, 0, 128};  // shadow, or the box with BorderStyle::OpaqueBox
    std::u16string fontName = u"Arial";
    double fontSize = 54;  // the em height in script coordinates, as SSA means it

    bool SameStyle(const Run& other) const;
};

// One hard line break's worth of text. The rasteriser may wrap further within
// the margins, depending on Document::wrapStyle.
struct Line {
    std::vector<Run> runs;
};

struct Cue {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;         // exclusive: the cue is shown for startMs <= t < endMs
    int alignment = 2;              // numpad layout: 1 bottom-left ... 5 centre ... 9 top-right
    std::optional<Point> position;  // the point the alignment anchors to (\pos)
    Margins margins{96, 96, 54};
    double outlineWidth = 2;
    double shadowDepth = 1;
    BorderStyle borderStyle = BorderStyle::OutlineAndShadow;
    std::int64_t fadeInMs = 0;  // \fad(in,out): opacity ramps from 0 / to 0
    std::int64_t fadeOutMs = 0;
    int layer = 0;  // higher layers are drawn above lower ones
    // Cues that overlap in time, share the alignment and layer and have no
    // position get distinct levels: level n is stacked n places away from the
    // anchored edge (upwards for bottom rows, downwards for top and middle rows).
    int stackLevel = 0;
    std::vector<Line> lines;

    bool Empty() const;  // no visible character in any run
};

// A problem the parser stepped over, with the 1-based line of the decoded text.
struct ParseIssue {
    int line = 0;
    std::string message;
};

// SubRip, WebVTT and MicroDVD have no coordinate space of their own: they use a
// 1920x1080 reference space with the default style of the types above (font 5%
// of the height, white with a dark outline, bottom-centred, margins 5%).
inline constexpr int kReferenceWidth = 1920;
inline constexpr int kReferenceHeight = 1080;

// The colour matrix a script's colours were picked under (Script Info's YCbCr
// Matrix): the renderer converts them to the video's when they differ.
enum class ColourMatrix {
    Unspecified,  // absent: the renderer guesses, as for most scripts
    None,         // "None": colours are RGB as written
    Bt601Tv,
    Bt601Pc,
    Bt709Tv,
    Bt709Pc,
    FccTv,
    FccPc,
    Smpte240mTv,
    Smpte240mPc,
};

// A font from the script's [Fonts] section, decoded.
struct EmbeddedFont {
    std::string name;  // as the fontname: line gives it ("arialbd_0.ttf")
    std::vector<std::uint8_t> data;
};

struct Document {
    SubtitleFormat format = SubtitleFormat::SubRip;
    TextEncoding encoding = TextEncoding::Utf8;
    int playResX = kReferenceWidth;
    int playResY = kReferenceHeight;
    // SSA's WrapStyle: 0 smart (balanced lines), 1 end-of-line, 2 none (only \N
    // breaks), 3 smart with the lower line wider.
    int wrapStyle = 0;
    // Script Info's ScaledBorderAndShadow: yes scales borders and shadows with the
    // script; absent or no leaves them in output pixels. The formats drawn in the
    // reference space scale them.
    bool scaledBorderAndShadow = true;
    ColourMatrix colourMatrix = ColourMatrix::Unspecified;
    double timerPercent = 100;  // Script Info's Timer: speed of the script's clock
    std::vector<EmbeddedFont> fonts;
    std::vector<Cue> cues;  // sorted by startMs once loaded (file order among equal starts)
    std::vector<ParseIssue> issues;
};

const char* FormatName(SubtitleFormat format);    // "srt", "ssa", "ass", "vtt", "microdvd"
const char* EncodingName(TextEncoding encoding);  // "utf-8", "utf-16le", ..., "windows-1251"

}  // namespace subtitles
