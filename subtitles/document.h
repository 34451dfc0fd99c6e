// The style model: what to draw and when, in the script's coordinate space.
// Rasterising is the renderer's job (through evaluation.h); nothing here knows about pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace subtitles {

enum class SubtitleFormat { SubRip, SubStationAlpha, AdvancedSubStationAlpha, WebVtt, MicroDvd };

// The Windows code pages are named by their numbers; 932, 936, 949 and 950 are
// the double-byte Japanese, simplified Chinese, Korean and traditional Chinese.
enum class TextEncoding {
    Utf8,
    Utf16Le,
    Utf16Be,
    Utf32Le,
    Utf32Be,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    Windows874,
    Windows932,
    Windows936,
    Windows949,
    Windows950,
};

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

// Vector drawings as scripts write them (\p drawings and \clip paths): a list of
// commands, one letter each, with their points in one shared point list.
enum class PathVerb : std::uint8_t {
    Move,          // m: closes the figure before, starts a new one at its point
    MoveOpen,      // n: moves without closing the figure before
    Line,          // l: a line to each of its points
    Bezier,        // b: cubic Bézier curves, three points per curve
    Spline,        // s: a uniform cubic B-spline through the pen and its points (three or more)
    SplineExtend,  // p: more control points for the spline before
    SplineClose,   // c: closes the spline before (no points)
};

struct PathCommand {
    PathVerb verb = PathVerb::Move;
    std::uint32_t first = 0;  // index of its first point in the path's points
    std::uint32_t count = 0;  // points it takes; Bezier: a multiple of three
    friend bool operator==(const PathCommand&, const PathCommand&) = default;
};

// A view of a parsed path. Points are in script coordinates: the drawing's own
// units already divided by 2^(scale-1) of its \p or \clip scale.
struct PathView {
    std::span<const PathCommand> commands;
    std::span<const Point> points;
    bool empty() const { return commands.empty(); }
};

// SSA's BorderStyle: 1 = outline and drop shadow, 3 = opaque box behind the text
// (drawn in the outline colour, its shadow box in the back colour).
enum class BorderStyle : std::uint8_t { OutlineAndShadow = 1, OpaqueBox = 3 };

enum class KaraokeKind : std::uint8_t {
    None,
    Switch,   // \k: the syllable turns from secondary to primary at its start
    Sweep,    // \kf or \K: primary fills from left to right over the duration
    Outline,  // \ko: like \k, and the outline is hidden until the syllable starts
};

// The face of text that names none: the reference formats' and SSA's default.
inline constexpr std::u16string_view kDefaultFontName = u"Arial";

// The distinct font names of a document, each once, in the order first met;
// styles hold an index here, which keeps them plain values, cheap to copy,
// hash and compare. Index 0 is kDefaultFontName.
class FontNames {
  public:
    FontNames();

    // The index of name, adding it if it is new.
    std::uint32_t Intern(std::u16string_view name);
    // The same for a name in UTF-8, as the parsers read it.
    std::uint32_t InternUtf8(std::string_view utf8);

    std::u16string_view operator[](std::uint32_t index) const { return names_[index]; }
    std::size_t size() const { return names_.size(); }

  private:
    void Index(std::uint32_t index, std::uint64_t hash);

    std::vector<std::u16string> names_;
    // Names by hash once there are more than a few, so that a file with many
    // faces still loads in linear time: an open table of name index + 1 (0
    // free), its size a power of two, at most half full; empty while a scan of
    // the few names is cheaper.
    std::vector<std::uint32_t> slots_;
};

// Everything a stretch of text can say; runs share these through
// Document::styles, so a document holds each distinct one once. Units as in
// evaluation.h: script coordinates, degrees. A plain value (the face is an
// index into Document::fontNames), so that a style copies as bytes and the
// builder hashes and compares it field by field while a script loads; the
// fields go by size, the numbers first, so that none pads another.
struct RunStyle {
    // The font's cell height (ascent + descent), not its em. The default is the
    // reference formats' (SubRip, WebVTT, MicroDVD): a 54 em on 1080 lines,
    // 5% of the height, whose cell is about 1.2 em in the usual faces.
    double fontSize = 65;
    double borderX = 2;
    double borderY = 2;
    double shadowX = 1;
    double shadowY = 1;
    double blur = 0;
    double scaleX = 1;  // 1 = 100%
    double scaleY = 1;
    double spacing = 0;
    double rotX = 0;
    double rotY = 0;
    double rotZ = 0;
    double shearX = 0;
    double shearY = 0;
    double drawingBaselineOffset = 0;  // \pbo
    std::uint32_t font = 0;            // index into Document::fontNames
    int weight = 400;                  // 400 regular, 700 bold, or \b's weight
    int be = 0;
    int encoding = 1;
    int drawingScale = 0;  // \p: 0 text, else the run is a drawing
    // The \t animations that apply, in order: Document::animations[first, +count).
    std::uint32_t firstAnimation = 0;
    std::uint32_t animationCount = 0;
    Colour primary{255, 255, 255, 255};
    Colour secondary{255, 0, 0, 255};
    Colour outline{0, 0, 0, 255};
    Colour back{0, 0, 0, 128};  // shadow, or the box's shadow with BorderStyle::OpaqueBox
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    bool bold() const { return weight >= 600; }
    friend bool operator==(const RunStyle&, const RunStyle&) = default;
};

// What \t can change. Colours move per channel, alphas as opacity; ClipRect
// moves the cue's rectangle clip.
enum class AnimatedProperty : std::uint8_t {
    FontSize,
    Primary,
    Secondary,
    Outline,
    Back,
    PrimaryAlpha,
    SecondaryAlpha,
    OutlineAlpha,
    BackAlpha,
    BorderX,
    BorderY,
    ShadowX,
    ShadowY,
    Be,
    Blur,
    ScaleX,
    ScaleY,
    Spacing,
    RotX,
    RotY,
    RotZ,
    ShearX,
    ShearY,
    ClipRect,
};

struct AnimationTarget {
    AnimatedProperty property = AnimatedProperty::FontSize;
    // The value reached: one number; a colour's r, g, b; an alpha as opacity
    // 0..255; a clip's left, top, right, bottom.
    double value[4] = {0, 0, 0, 0};
    friend bool operator==(const AnimationTarget&, const AnimationTarget&) = default;
};

// \t([t1,t2,][accel,]tags): from t1 to t2 (ms from the cue's start) the values
// move towards the targets by ((t - t1) / (t2 - t1))^accel, and stay there after.
struct Animation {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    double accel = 1;
    std::uint32_t firstTarget = 0;  // Document::animationTargets[first, +count)
    std::uint32_t targetCount = 0;
    friend bool operator==(const Animation&, const Animation&) = default;
};

// A stretch of text with one style: a span of Document::text (in bytes). No line break
// inside; breakBefore says one comes first. An empty text with breakBefore is
// an empty line (in its style's height).
struct Run {
    std::uint32_t textBegin = 0;
    std::uint32_t textLength = 0;
    std::uint32_t style = 0;  // index into Document::styles
    bool breakBefore = false;
    KaraokeKind karaoke = KaraokeKind::None;
    std::int32_t karaokeStartMs = 0;  // from the cue's start
    std::int32_t karaokeDurationMs = 0;
    // A drawing's commands: Document::pathCommands[first, +count).
    std::uint32_t firstCommand = 0;
    std::uint32_t commandCount = 0;
};

// \move(x1,y1,x2,y2[,t1,t2]): times from the cue's start; both 0 for the whole cue.
struct Move {
    Point from;
    Point to;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    friend bool operator==(const Move&, const Move&) = default;
};

// \fade(a1,a2,a3,t1,t2,t3,t4): transparency (0 opaque .. 255 invisible) a1 until
// t1, to a2 by t2, a2 until t3, to a3 by t4; times from the cue's start.
struct ComplexFade {
    int alpha[3] = {0, 0, 0};
    std::int64_t times[4] = {0, 0, 0, 0};
    friend bool operator==(const ComplexFade&, const ComplexFade&) = default;
};

enum class ClipKind : std::uint8_t { None, Rectangle, Path };

// \clip/\iclip: a rectangle (left <= right, top <= bottom, script coordinates)
// or a path in Document::pathCommands[first, +count).
struct Clip {
    ClipKind kind = ClipKind::None;
    bool inverse = false;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    std::uint32_t firstCommand = 0;
    std::uint32_t commandCount = 0;
    friend bool operator==(const Clip&, const Clip&) = default;
};

// What only some cues say, kept apart so that the cue array of a plain file
// stays small: a move, an origin, a \fade, a clip and the \t of that clip.
struct CueExtras {
    std::optional<Move> move;         // in place of Cue::position
    std::optional<Point> origin;      // \org: the centre of rotations
    std::optional<ComplexFade> fade;  // \fade, in place of \fad
    Clip clip;
    // The cue's own \t of its clip: Document::animations[first, +count).
    std::uint32_t firstAnimation = 0;
    std::uint32_t animationCount = 0;
    friend bool operator==(const CueExtras&, const CueExtras&) = default;
};

inline constexpr std::uint32_t kNoExtras = 0xFFFFFFFFu;

struct Cue {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;     // exclusive: the cue is shown for startMs <= t < endMs
    std::int64_t fadeInMs = 0;  // \fad(in,out): opacity ramps from 0 / to 0
    std::int64_t fadeOutMs = 0;
    std::optional<Point>
        position;  // the point the alignment anchors to (\pos, or where \move starts)
    Margins margins{96, 96, 54};
    int alignment = 2;  // numpad layout: 1 bottom-left ... 5 centre ... 9 top-right
    int layer = 0;      // higher layers are drawn above lower ones
    // Cues that overlap in time, share the alignment and layer and have no
    // position get distinct levels: level n is stacked n places away from the
    // anchored edge (upwards for bottom rows, downwards for top and middle rows).
    int stackLevel = 0;
    BorderStyle borderStyle = BorderStyle::OutlineAndShadow;
    std::int8_t wrapStyle = -1;  // \q; -1: the document's
    // Something besides \fad changes while it is shown (\move, \t, \fade, karaoke).
    bool animated = false;
    // Document::runs[first, +count), in reading order.
    std::uint32_t firstRun = 0;
    std::uint32_t runCount = 0;
    std::uint32_t extras = kNoExtras;  // index into Document::cueExtras
};

// A problem the parser stepped over, with the 1-based line of the decoded text (0
// for the file as a whole).
struct ParseIssue {
    int line = 0;
    std::string message;
};

// SubRip, WebVTT and MicroDVD have no coordinate space of their own: they use a
// 1920x1080 reference space with the default style of the types above (an em
// of 5% of the height, white with a dark outline, bottom-centred, margins 5%).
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

    // Flat storage the cues point into: a few blocks per document, not several
    // per run. The text is UTF-8 as the parser was given it (the loader's
    // decoded text always is valid): half the room of UTF-16 for the mostly
    // ASCII text of scripts, and nothing to convert on load. Evaluation widens
    // a cue's runs for the renderer, reading a malformed byte as U+FFFD.
    std::string text;
    std::vector<Run> runs;
    std::vector<RunStyle> styles;
    FontNames fontNames;  // the faces the styles name
    std::vector<Animation> animations;
    std::vector<AnimationTarget> animationTargets;
    std::vector<PathCommand> pathCommands;  // drawings and vector clips
    std::vector<Point> pathPoints;
    std::vector<CueExtras> cueExtras;

    std::span<const Run> RunsOf(const Cue& cue) const {
        return std::span<const Run>(runs).subspan(cue.firstRun, cue.runCount);
    }
    std::string_view TextOf(const Run& run) const {
        return std::string_view(text).substr(run.textBegin, run.textLength);
    }
    const RunStyle& StyleOf(const Run& run) const { return styles[run.style]; }
    std::u16string_view FontNameOf(const RunStyle& style) const { return fontNames[style.font]; }
    PathView PathOf(std::uint32_t firstCommand, std::uint32_t commandCount) const {
        return {std::span<const PathCommand>(pathCommands).subspan(firstCommand, commandCount),
                pathPoints};
    }
    const CueExtras& ExtrasOf(const Cue& cue) const {
        static const CueExtras kNone;
        return cue.extras == kNoExtras ? kNone : cueExtras[cue.extras];
    }
    // No visible character in any run, and no drawing.
    bool Empty(const Cue& cue) const;
};

// Whether utf8 shows nothing: only spaces, tabs and no-break spaces.
bool AllBlank(std::string_view utf8);

const char* FormatName(SubtitleFormat format);    // "srt", "ssa", "ass", "vtt", "microdvd"
const char* EncodingName(TextEncoding encoding);  // "utf-8", "utf-16le", ..., "windows-1251"

}  // namespace subtitles
