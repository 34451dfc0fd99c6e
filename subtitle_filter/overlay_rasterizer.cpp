#include "subtitle_filter/overlay_rasterizer.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "frames/row_max.h"
#include "subtitle_filter/font_cache.h"
#include "subtitles/evaluation.h"
#include "subtitles/timeline.h"
#include "win/unique_handle.h"

namespace subtitle_filter {
namespace {

using subtitles::Colour;
using subtitles::Document;
// The rasteriser draws a cue's values at the frame's time.
using Cue = subtitles::EvaluatedCue;
using Run = subtitles::EvaluatedRun;

// Pixels of one cue's own buffers (six bytes each), past which the cue is
// dropped: twice a 4K picture.
constexpr double kMaxCuePixels = 2.0 * 3840 * 2160;

// An outline or shadow scaled below a pixel (the reference style in a small
// picture) all but vanishes, and white text over bright video with it: keep one.
constexpr double kMinEdgePixels = 1.0;

// Distinct outline and shadow colours within one cue that get their own edge.
constexpr std::size_t kMaxEdges = 8;

// Script coordinates to frame pixels.
struct Space {
    double sx = 1;
    double sy = 1;
    double x0 = 0;  // frame x of script x = 0
};

Space SpaceFor(const Document& document, int frameWidth, int frameHeight) {
    const int resX = document.playResX > 0 ? document.playResX : subtitles::kReferenceWidth;
    const int resY = document.playResY > 0 ? document.playResY : subtitles::kReferenceHeight;
    Space space;
    switch (document.format) {
        case subtitles::SubtitleFormat::SubStationAlpha:
        case subtitles::SubtitleFormat::AdvancedSubStationAlpha:
            // The script's own space is stretched onto the picture, as its author saw it.
            space.sx = static_cast<double>(frameWidth) / resX;
            space.sy = static_cast<double>(frameHeight) / resY;
            break;
        default:
            // No space of their own: keep the text's size relative to the height
            // whatever the aspect ratio, and centre the reference horizontally.
            space.sx = space.sy = static_cast<double>(frameHeight) / resY;
            space.x0 = (frameWidth - resX * space.sx) / 2;
            break;
    }
    return space;
}

// The numpad position, 1..9, whatever the script said.
int Alignment(const Cue& cue) { return std::clamp(cue.alignment, 1, 9); }

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t'; }

// Scripts written without spaces may break between any two characters.
bool BreaksAnywhere(char16_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

int Round(double value) { return static_cast<int>(std::lround(value)); }

std::uint8_t Scale(std::uint8_t value, std::uint8_t by) {
    return static_cast<std::uint8_t>((value * by + 127) / 255);
}

// Premultiplied BGRA of a colour at the given coverage (0..255).
std::uint32_t Premultiplied(const Colour& colour, std::uint8_t alpha, unsigned coverage) {
    const unsigned a = (alpha * coverage + 127) / 255;
    const unsigned r = (colour.r * a + 127) / 255;
    const unsigned g = (colour.g * a + 127) / 255;
    const unsigned b = (colour.b * a + 127) / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Porter-Duff "over" of premultiplied pixels.
std::uint32_t Over(std::uint32_t src, std::uint32_t dst) {
    const unsigned keep = 255 - (src >> 24);
    if (keep == 255) return dst;
    if (keep == 0 || dst == 0) return src;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned s = (src >> shift) & 0xFF;
        const unsigned d = (dst >> shift) & 0xFF;
        out |= std::min(255u, s + (d * keep + 127) / 255) << shift;
    }
    return out;
}

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    Rect Union(const Rect& other) const {
        if (Empty()) return other;
        if (other.Empty()) return *this;
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }
    Rect Intersect(const Rect& other) const {
        return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
    }
};

// A breakable piece of one run: a word part or a stretch of spaces.
struct Atom {
    const Run* run = nullptr;
    std::size_t font = 0;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    int width = 0;
    bool space = false;
};

// Text between two break opportunities, possibly over several runs.
struct Word {
    std::uint32_t firstAtom = 0;
    std::uint32_t endAtom = 0;
    int width = 0;
    int spaceBefore = 0;  // the spaces separating it from the previous word
};

// What one run contributes to one visual line, drawn in one call.
struct Segment {
    const Run* run = nullptr;
    std::size_t font = 0;
    std::size_t edge = 0;  // index into CueImage::edges
    std::u16string_view text;
    int x = 0;  // in the block, from the line's left
    int width = 0;
};

struct VisualLine {
    std::uint32_t firstSegment = 0;
    std::uint32_t endSegment = 0;
    int width = 0;
    int ascent = 0;
    int descent = 0;
    int x = 0;  // in the cue's buffer
    int y = 0;  // top, in the cue's buffer
};

// One cue rasterised in its own coordinates, before it is placed in the frame.
struct CueImage {
    Cue evaluated;  // the cue at the frame's time; its runs vector is reused
    const Cue* cue = nullptr;
    std::uint8_t fade = 255;
    int width = 0;  // of the buffers: the block plus `pad` on each side
    int height = 0;
    int pad = 0;
    int blockWidth = 0;
    int blockHeight = 0;
    int outline = 0;  // rounded up, for clamping
    int shadowX = 0;
    int shadowY = 0;
    std::uint32_t firstLine = 0;
    std::uint32_t endLine = 0;
    bool hidden = false;  // placed out of the picture: not drawn
    int left = 0;         // placement of the buffer in the frame
    int top = 0;
    std::vector<std::uint32_t> body;     // premultiplied text colour
    std::vector<std::uint8_t> coverage;  // text coverage

    // Text sharing its outline and shadow colours. With one edge (the usual
    // case) its coverage is the cue's; with more, each keeps its own.
    struct Edge {
        Colour outline;
        Colour back;
        std::vector<std::uint8_t> coverage;
        std::vector<std::uint8_t> dilated;  // coverage grown by the outline width
    };
    std::vector<Edge> edges;
    std::size_t edgeCount = 0;
    const std::uint8_t* EdgeCoverage(std::size_t e) const {
        return edgeCount == 1 ? coverage.data() : edges[e].coverage.data();
    }

    Rect FrameRect() const {
        Rect own{left, top, left + width, top + height};
        Rect shadow{left + shadowX, top + shadowY, left + width + shadowX, top + height + shadowY};
        return own.Union(shadow);
    }
};

// Grows coverage by a disc of the given radius, antialiased at its edge:
// out(p) = max over offsets d within the disc of weight(d) * in(p + d).
// Each disc row is a horizontal run of full-weight taps plus a few partial ones
// at its ends. The maxima over horizontal runs of half-width k are built level
// by level (level k from level k - 1 in three reads per pixel), and every tap
// of half-width k is applied while that level is at hand: two level buffers,
// whatever the radius.
class Dilation {
  public:
    void Apply(const std::uint8_t* in, std::uint8_t* out, int width, int height, double radius) {
        const int reach = static_cast<int>(std::ceil(radius));
        const std::size_t area = static_cast<std::size_t>(width) * height;
        taps_.clear();
        for (int dy = -reach; dy <= reach; ++dy) {
            int full = -1;
            for (int dx = 0; dx <= reach; ++dx) {
                const int weight = Weight(radius, dx, dy);
                if (weight >= 256) {
                    full = dx;
                } else if (weight > 0) {
                    taps_.push_back({dy, dx, weight});
                }
            }
            if (full >= 0) taps_.push_back({dy, full, 256});
        }
        std::sort(taps_.begin(), taps_.end(),
                  [](const Tap& a, const Tap& b) { return a.halfWidth < b.halfWidth; });

        levels_.resize(area * (reach > 0 ? 2 : 0));
        std::memset(out, 0, area);
        const std::uint8_t* level = in;
        std::size_t next = 0;
        for (int k = 0; k <= reach; ++k) {
            if (k > 0) {
                std::uint8_t* built = levels_.data() + area * ((k - 1) % 2);
                for (int y = 0; y < height; ++y) {
                    const std::size_t row = static_cast<std::size_t>(y) * width;
                    frames::MaxOfThree(level + row, built + row, width);
                }
                level = built;
            }
            for (; next < taps_.size() && taps_[next].halfWidth == k; ++next) {
                const Tap& tap = taps_[next];
                for (int y = std::max(0, -tap.dy); y < std::min(height, height - tap.dy); ++y) {
                    frames::MaxScaled(level + static_cast<std::size_t>(y + tap.dy) * width,
                                      out + static_cast<std::size_t>(y) * width, width, tap.weight);
                }
            }
        }
    }

  private:
    struct Tap {
        int dy = 0;
        int halfWidth = 0;
        int weight = 0;  // 0..256
    };
    static int Weight(double radius, int dx, int dy) {
        const double weight = radius + 0.5 - std::sqrt(double(dx * dx + dy * dy));
        return weight <= 0 ? 0 : Round(std::min(1.0, weight) * 256);
    }
    std::vector<std::uint8_t> levels_;
    std::vector<Tap> taps_;
};

// Line starts (word indices after the first) for words packed into lines of
// at most maxWidth, filling from the top or, with fromEnd, from the bottom.
int Pack(const Word* words, std::size_t count, int maxWidth, bool fromEnd,
         std::vector<std::uint32_t>* breaks) {
    if (breaks) breaks->clear();
    if (count == 0) return 0;
    int lines = 1;
    int width = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = fromEnd ? count - 1 - k : k;
        if (k == 0) {
            width = words[i].width;
            continue;
        }
        // The gap between this word and the one already on the line.
        const int gap = fromEnd ? words[i + 1].spaceBefore : words[i].spaceBefore;
        if (width + gap + words[i].width <= maxWidth) {
            width += gap + words[i].width;
            continue;
        }
        ++lines;
        width = words[i].width;
        if (breaks) breaks->push_back(static_cast<std::uint32_t>(fromEnd ? i + 1 : i));
    }
    if (breaks && fromEnd) std::reverse(breaks->begin(), breaks->end());
    return lines;
}

}  // namespace

struct OverlayRasterizer::Impl {
    // Declared so that they go in this order: the DC's first font back into it, the
    // fonts, its first bitmap back, the DIB, the DC.
    win::UniqueHdc ownedDc{CreateCompatibleDC(nullptr)};
    HDC dc = ownedDc.get();
    win::UniqueHbitmap dib;
    win::UniqueSelection initialBitmap;
    std::uint32_t* bits = nullptr;
    int dibWidth = 0;
    int dibHeight = 0;
    FontCache fonts;
    win::UniqueSelection initialFont;

    std::vector<std::size_t> order;  // visible cues, in drawing order
    std::vector<CueImage> images;    // reused, one per visible cue
    std::vector<Atom> atoms;
    std::vector<Word> words;
    std::vector<std::uint32_t> breaks;
    std::vector<std::uint32_t> bestBreaks;
    std::vector<Segment> segments;
    std::vector<VisualLine> lines;
    Dilation dilation;

    Impl() : fonts(dc) {
        if (!dc) return;
        initialFont =
            win::UniqueSelection(GetCurrentObject(dc, OBJ_FONT), win::RestoreSelection{dc});
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
    }

    bool EnsureDib(int width, int height) {
        if (width <= dibWidth && height <= dibHeight) return true;
        // Grow in steps so that slightly larger cues do not recreate it each time.
        const int newWidth = std::max(dibWidth, (width + 127) / 128 * 128);
        const int newHeight = std::max(dibHeight, (height + 31) / 32 * 32);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = newWidth;
        info.bmiHeader.biHeight = -newHeight;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* newBits = nullptr;
        win::UniqueHbitmap created(
            CreateDIBSection(dc, &info, DIB_RGB_COLORS, &newBits, nullptr, 0));
        if (!created) return false;
        HGDIOBJ previous = SelectObject(dc, created.get());
        if (!initialBitmap)
            initialBitmap = win::UniqueSelection(previous, win::RestoreSelection{dc});
        dib = std::move(created);
        bits = static_cast<std::uint32_t*>(newBits);
        dibWidth = newWidth;
        dibHeight = newHeight;
        return true;
    }

    int Measure(std::size_t font, std::u16string_view text) {
        if (text.empty()) return 0;
        SelectObject(dc, fonts[font].font);
        SIZE size{};
        GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.data()),
                              static_cast<int>(text.size()), &size);
        return size.cx;
    }

    bool Layout(const Document& document, const Cue& cue, const Space& space, int frameWidth,
                int frameHeight, CueImage& image);
    void ClipToPicture(std::uint32_t firstLine, int frameWidth, int frameHeight);
    void DrawSegments(CueImage& image, double outlineRadius);
    void Place(const Space& space, int frameWidth, int frameHeight);
    void Compose(const CueImage& image, const Rect& area, frames::Overlay& overlay) const;
};

bool OverlayRasterizer::Impl::Layout(const Document& document, const Cue& cue, const Space& space,
                                     int frameWidth, int frameHeight, CueImage& image) {
    const double marginLeft = cue.margins.left * space.sx;
    const double marginRight = cue.margins.right * space.sx;
    const int wrapWidth = std::max(1, Round(frameWidth - marginLeft - marginRight));

    // Fonts and break opportunities.
    atoms.clear();
    words.clear();
    const std::uint32_t firstLine = static_cast<std::uint32_t>(lines.size());
    int overhang = 1;
    for (std::size_t lineStart = 0, lineEnd = 0; lineStart < cue.runs.size(); lineStart = lineEnd) {
        lineEnd = lineStart + 1;
        while (lineEnd < cue.runs.size() && !cue.runs[lineEnd].breakBefore) ++lineEnd;
        const std::size_t firstWord = words.size();
        int gap = 0;
        bool inWord = false;
        int lineAscent = 0;
        int lineDescent = 0;
        for (std::size_t r = lineStart; r < lineEnd; ++r) {
            const Run& run = cue.runs[r];
            FontRequest request;
            request.face = run.fontName;
            // Text taller than twice the picture cannot be shown usefully; the bound
            // keeps a bad size from asking GDI for an enormous font and bitmap.
            request.emHeight = std::clamp(Round(run.fontSize * space.sy), 1, 2 * frameHeight);
            request.bold = run.weight >= 600;
            request.italic = run.italic;
            request.underline = run.underline;
            request.strikeOut = run.strikeOut;
            std::size_t font = fonts.Get(request, run.text);
            if (std::abs(space.sx - space.sy) > 0.01 * space.sy && fonts[font].averageWidth > 0) {
                // A script stretched onto a picture of another shape stretches its text alike.
                request.width = std::max(1, Round(fonts[font].averageWidth * space.sx / space.sy));
                font = fonts.Get(request, run.text);
            }
            lineAscent = std::max(lineAscent, fonts[font].ascent);
            lineDescent = std::max(lineDescent, fonts[font].descent);
            // Glyphs reach past their advance: italics to the right, some to the left.
            overhang = std::max(overhang, request.emHeight / (run.italic ? 3 : 6) + 1);
            std::uint32_t i = 0;
            const auto size = static_cast<std::uint32_t>(run.text.size());
            while (i < size) {
                const bool blank = IsSpace(run.text[i]);
                const bool alone = BreaksAnywhere(run.text[i]);
                std::uint32_t end = i + 1;
                while (!alone && end < size && IsSpace(run.text[end]) == blank &&
                       !BreaksAnywhere(run.text[end]))
                    ++end;
                if (alone) inWord = false;
                Atom atom{&run, font, i, end, 0, blank};
                atom.width = Measure(font, std::u16string_view(run.text).substr(i, end - i));
                if (blank) {
                    gap += atom.width;
                    inWord = false;
                } else if (!inWord) {
                    Word word;
                    word.firstAtom = static_cast<std::uint32_t>(atoms.size());
                    word.spaceBefore = words.size() > firstWord ? gap : 0;
                    words.push_back(word);
                    inWord = true;
                    gap = 0;
                }
                atoms.push_back(atom);
                if (!blank) {
                    words.back().endAtom = static_cast<std::uint32_t>(atoms.size());
                    words.back().width += atom.width;
                }
                if (alone) inWord = false;
                i = end;
            }
        }
        if (lineAscent + lineDescent == 0) {
            // A blank line keeps the height of the text around it.
            lineAscent = lines.size() > firstLine ? lines.back().ascent : 0;
            lineDescent = lines.size() > firstLine ? lines.back().descent : 0;
        }

        // Wrapping.
        const Word* lineWords = words.data() + firstWord;
        const std::size_t count = words.size() - firstWord;
        bestBreaks.clear();
        if (document.wrapStyle != 2 && count > 1) {
            const bool fromEnd = document.wrapStyle == 3;
            const int needed = Pack(lineWords, count, wrapWidth, false, &bestBreaks);
            if (needed > 1 && document.wrapStyle != 1) {
                // Balanced: the narrowest width that still needs no more lines.
                int low = 1;
                for (std::size_t i = 0; i < count; ++i) low = std::max(low, lineWords[i].width);
                int high = std::max(low, wrapWidth);
                Pack(lineWords, count, high, fromEnd, &bestBreaks);
                while (low < high) {
                    const int mid = low + (high - low) / 2;
                    if (Pack(lineWords, count, mid, fromEnd, &breaks) <= needed) {
                        high = mid;
                        bestBreaks.swap(breaks);
                    } else {
                        low = mid + 1;
                    }
                }
            }
        }

        // Visual lines and their segments.
        std::size_t nextBreak = 0;
        std::uint32_t w = 0;
        do {
            const std::uint32_t wordEnd = nextBreak < bestBreaks.size()
                                              ? bestBreaks[nextBreak++]
                                              : static_cast<std::uint32_t>(count);
            VisualLine visual;
            visual.firstSegment = static_cast<std::uint32_t>(segments.size());
            visual.ascent = lineAscent;
            visual.descent = lineDescent;
            if (w < wordEnd) {
                const std::uint32_t first = lineWords[w].firstAtom;
                const std::uint32_t end = lineWords[wordEnd - 1].endAtom;
                int x = 0;
                for (std::uint32_t a = first; a < end;) {
                    const Atom& start = atoms[a];
                    std::uint32_t b = a + 1;
                    while (b < end && atoms[b].run == start.run) ++b;
                    Segment segment;
                    segment.run = start.run;
                    segment.font = start.font;
                    segment.text = std::u16string_view(start.run->text)
                                       .substr(start.begin, atoms[b - 1].end - start.begin);
                    segment.x = x;
                    segment.width = Measure(segment.font, segment.text);
                    x += segment.width;
                    segments.push_back(segment);
                    a = b;
                }
                visual.width = x;
            }
            visual.endSegment = static_cast<std::uint32_t>(segments.size());
            lines.push_back(visual);
            w = wordEnd;
        } while (w < count);
    }

    ClipToPicture(firstLine, frameWidth, frameHeight);
    image.firstLine = firstLine;
    image.endLine = static_cast<std::uint32_t>(lines.size());
    int blockWidth = 0;
    int blockHeight = 0;
    for (std::uint32_t i = firstLine; i < image.endLine; ++i) {
        blockWidth = std::max(blockWidth, lines[i].width);
        blockHeight += lines[i].ascent + lines[i].descent;
    }
    if (blockWidth == 0 || blockHeight == 0) return false;

    // One outline and shadow for the whole cue: its first run's.
    const double outlineWidth = cue.runs.front().borderX;
    const double shadowDepth = cue.runs.front().shadowX;
    const double outline =
        outlineWidth > 0 ? std::max(kMinEdgePixels, outlineWidth * space.sy) : 0.0;
    const double shadow = shadowDepth > 0 ? std::max(kMinEdgePixels, shadowDepth * space.sy) : 0.0;
    image.cue = &cue;
    image.outline = static_cast<int>(std::ceil(outline));
    image.pad = image.outline + overhang;
    image.blockWidth = blockWidth;
    image.blockHeight = blockHeight;
    image.width = blockWidth + 2 * image.pad;
    image.height = blockHeight + 2 * image.pad;
    // A block many times the picture's size (an endless unwrapped line) is not
    // drawn at all rather than filling memory.
    if (static_cast<double>(image.width) * image.height > kMaxCuePixels) return false;
    const bool box = cue.borderStyle == subtitles::BorderStyle::OpaqueBox;
    image.shadowX = image.shadowY = box ? 0 : Round(shadow);

    const int column = (Alignment(cue) - 1) % 3;  // 0 left, 1 centre, 2 right
    int y = image.pad;
    for (std::uint32_t i = firstLine; i < image.endLine; ++i) {
        VisualLine& line = lines[i];
        line.x = image.pad + (column == 0   ? 0
                              : column == 1 ? (blockWidth - line.width) / 2
                                            : blockWidth - line.width);
        line.y = y;
        y += line.ascent + line.descent;
    }

    DrawSegments(image, box ? 0.0 : outline);
    return true;
}

// A cue longer than the picture is drawn clipped, not dropped: it keeps the lines
// that fit the picture's height (at least one) and, on each, the text up to its width.
void OverlayRasterizer::Impl::ClipToPicture(std::uint32_t firstLine, int frameWidth,
                                            int frameHeight) {
    int height = 0;
    std::uint32_t end = firstLine;
    while (end < lines.size() &&
           (end == firstLine || height + lines[end].ascent + lines[end].descent <= frameHeight)) {
        height += lines[end].ascent + lines[end].descent;
        ++end;
    }
    if (end < lines.size()) {
        segments.resize(lines[end].firstSegment);
        lines.resize(end);
    }
    for (std::uint32_t l = firstLine; l < end; ++l) {
        VisualLine& line = lines[l];
        if (line.width <= frameWidth) continue;
        std::uint32_t s = line.firstSegment;
        while (s < line.endSegment && segments[s].x < frameWidth) {
            Segment& segment = segments[s++];
            const int room = frameWidth - segment.x;
            // Every glyph advances at least a pixel: no more characters can show.
            if (segment.width > room) {
                segment.width = room;
                segment.text = segment.text.substr(0, static_cast<std::size_t>(room));
            }
        }
        line.endSegment = s;
        line.width = frameWidth;
    }
}

void OverlayRasterizer::Impl::DrawSegments(CueImage& image, double outlineRadius) {
    const std::size_t area = static_cast<std::size_t>(image.width) * image.height;
    image.body.assign(area, 0);
    image.coverage.assign(area, 0);
    const std::uint8_t fade = image.fade;

    // Edges: one per distinct pair of outline and shadow colours, up to a bound
    // past which the last one is shared.
    image.edgeCount = 0;
    for (std::uint32_t l = image.firstLine; l < image.endLine; ++l) {
        for (std::uint32_t s = lines[l].firstSegment; s < lines[l].endSegment; ++s) {
            Segment& segment = segments[s];
            const Run& run = *segment.run;
            std::size_t e = 0;
            while (e < image.edgeCount &&
                   !(image.edges[e].outline == run.outline && image.edges[e].back == run.back))
                ++e;
            if (e == image.edgeCount && e < kMaxEdges) {
                if (image.edges.size() <= e) image.edges.resize(e + 1);
                image.edges[e].outline = run.outline;
                image.edges[e].back = run.back;
                ++image.edgeCount;
            }
            segment.edge = std::min(e, image.edgeCount - 1);
        }
    }
    const bool ownEdges = image.edgeCount > 1;
    for (std::size_t e = 0; e < image.edgeCount; ++e) {
        if (ownEdges) image.edges[e].coverage.assign(area, 0);
        if (outlineRadius > 0) image.edges[e].dilated.resize(area);
    }

    for (std::uint32_t l = image.firstLine; l < image.endLine; ++l) {
        const VisualLine& line = lines[l];
        for (std::uint32_t s = line.firstSegment; s < line.endSegment; ++s) {
            const Segment& segment = segments[s];
            const Run& run = *segment.run;
            const bool blank = std::all_of(segment.text.begin(), segment.text.end(), IsSpace);
            if (blank && !run.underline && !run.strikeOut) continue;
            // The segment's box in the cue buffer, with room for overhangs.
            const int height = line.ascent + line.descent + 2 * image.pad;
            const int width = segment.width + 2 * image.pad;
            const int originX = line.x + segment.x - image.pad;
            const int originY = line.y - image.pad;
            if (!EnsureDib(width, height)) return;
            for (int row = 0; row < height; ++row)
                std::memset(bits + static_cast<std::size_t>(row) * dibWidth, 0, width * 4u);
            SelectObject(dc, fonts[segment.font].font);
            ExtTextOutW(dc, image.pad, image.pad + line.ascent, 0, nullptr,
                        reinterpret_cast<const wchar_t*>(segment.text.data()),
                        static_cast<UINT>(segment.text.size()), nullptr);
            GdiFlush();

            const std::uint8_t alpha = Scale(run.primary.a, fade);
            for (int row = 0; row < height; ++row) {
                const int cy = originY + row;
                if (cy < 0 || cy >= image.height) continue;
                const std::uint32_t* source = bits + static_cast<std::size_t>(row) * dibWidth;
                for (int col = 0; col < width; ++col) {
                    const int cx = originX + col;
                    const std::uint32_t pixel = source[col];
                    if (pixel == 0 || cx < 0 || cx >= image.width) continue;
                    // White on black: any channel is the coverage (max() also
                    // survives sub-pixel rendering if the system forces it).
                    const unsigned c =
                        std::max({pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF});
                    const std::size_t at = static_cast<std::size_t>(cy) * image.width + cx;
                    image.coverage[at] =
                        static_cast<std::uint8_t>(std::max<unsigned>(image.coverage[at], c));
                    if (ownEdges) {
                        std::uint8_t& edge = image.edges[segment.edge].coverage[at];
                        edge = static_cast<std::uint8_t>(std::max<unsigned>(edge, c));
                    }
                    image.body[at] = Over(Premultiplied(run.primary, alpha, c), image.body[at]);
                }
            }
        }
    }
    if (outlineRadius <= 0) return;
    for (std::size_t e = 0; e < image.edgeCount; ++e) {
        dilation.Apply(image.EdgeCoverage(e), image.edges[e].dilated.data(), image.width,
                       image.height, outlineRadius);
    }
}

void OverlayRasterizer::Impl::Place(const Space& space, int frameWidth, int frameHeight) {
    for (std::size_t k = 0; k < order.size(); ++k) {
        CueImage& image = images[k];
        const Cue& cue = *image.cue;
        image.hidden = false;
        const int column = (Alignment(cue) - 1) % 3;
        const int row = (Alignment(cue) - 1) / 3;  // 0 bottom, 1 middle, 2 top
        const int w = image.blockWidth;
        const int h = image.blockHeight;
        double x = 0;
        double y = 0;
        if (cue.position) {
            const double px = space.x0 + cue.position->x * space.sx;
            const double py = cue.position->y * space.sy;
            x = column == 0 ? px : column == 1 ? px - w / 2.0 : px - w;
            y = row == 2 ? py : row == 1 ? py - h / 2.0 : py - h;
        } else {
            const double left = cue.margins.left * space.sx;
            const double right = frameWidth - cue.margins.right * space.sx;
            const double vertical = cue.margins.vertical * space.sy;
            x = column == 0 ? left : column == 1 ? (left + right - w) / 2.0 : right - w;
            y = row == 2   ? vertical
                : row == 1 ? (frameHeight - h) / 2.0
                           : frameHeight - vertical - h;
            // Stacked cues move away from the anchored edge by the height of the
            // levels below them; a level no longer shown keeps its place.
            double offset = 0;
            for (int level = 0; level < cue.stackLevel; ++level) {
                int below = h + 2 * image.outline;
                for (std::size_t j = 0; j < order.size(); ++j) {
                    const Cue& other = *images[j].cue;
                    if (j != k && !other.position && Alignment(other) == Alignment(cue) &&
                        other.layer == cue.layer && other.stackLevel == level) {
                        below = images[j].blockHeight + images[j].outline * 2;
                    }
                }
                offset += below;
            }
            y += row == 0 ? -offset : offset;
            // Stacked past the picture's far edge: clamping would lay it over the
            // cues below it, so it is left out.
            image.hidden = cue.stackLevel > 0 &&
                           (row == 0 ? y - image.outline < 0 : y + h + image.outline > frameHeight);
        }
        // The whole block inside the picture; one too large is centred and cropped.
        const int o = image.outline;
        auto clamp = [](double start, int size, int limit) {
            if (size > limit) return (limit - size) / 2.0;
            return std::clamp(start, 0.0, static_cast<double>(limit - size));
        };
        x = clamp(x - o, w + 2 * o, frameWidth) + o;
        y = clamp(y - o, h + 2 * o, frameHeight) + o;
        image.left = Round(x) - image.pad;
        image.top = Round(y) - image.pad;
    }
}

void OverlayRasterizer::Impl::Compose(const CueImage& image, const Rect& area,
                                      frames::Overlay& overlay) const {
    const Cue& cue = *image.cue;
    const std::uint8_t fade = image.fade;
    auto at = [&](int x, int y) -> std::uint32_t& {
        return overlay
            .pixels[static_cast<std::size_t>(y - overlay.top) * overlay.width + (x - overlay.left)];
    };
    const Rect own =
        Rect{image.left, image.top, image.left + image.width, image.top + image.height}.Intersect(
            area);

    if (cue.borderStyle == subtitles::BorderStyle::OpaqueBox) {
        // Each line's box in the back colour of its first run. Boxes of
        // neighbouring lines overlap by the padding: fill their union once.
        const int o = image.outline;
        auto boxOf = [&](const VisualLine& line) {
            return Rect{image.left + line.x - o, image.top + line.y - o,
                        image.left + line.x + line.width + o,
                        image.top + line.y + line.ascent + line.descent + o};
        };
        for (std::uint32_t l = image.firstLine; l < image.endLine; ++l) {
            const VisualLine& line = lines[l];
            if (line.width == 0 || line.firstSegment == line.endSegment) continue;
            const Colour& back = segments[line.firstSegment].run->back;
            const std::uint32_t box = Premultiplied(back, Scale(back.a, fade), 255);
            const Rect r = boxOf(line).Intersect(area);
            // Lines are stacked, so at most the previous one shares rows with this one.
            Rect previous;
            if (l > image.firstLine && lines[l - 1].width > 0) previous = boxOf(lines[l - 1]);
            for (int y = r.top; y < r.bottom; ++y) {
                const bool shared = y >= previous.top && y < previous.bottom;
                for (int x = r.left; x < r.right; ++x) {
                    if (shared && x >= previous.left && x < previous.right) continue;
                    at(x, y) = Over(box, at(x, y));
                }
            }
        }
    } else {
        const bool outlined = image.outline > 0;
        for (std::size_t e = 0; e < image.edgeCount && (image.shadowX || image.shadowY); ++e) {
            const CueImage::Edge& edge = image.edges[e];
            const std::uint8_t shadowAlpha = Scale(edge.back.a, fade);
            if (!shadowAlpha) continue;
            const std::uint8_t* shape = outlined ? edge.dilated.data() : image.EdgeCoverage(e);
            const Rect r = Rect{image.left + image.shadowX, image.top + image.shadowY,
                                image.left + image.shadowX + image.width,
                                image.top + image.shadowY + image.height}
                               .Intersect(area);
            for (int y = r.top; y < r.bottom; ++y) {
                const std::uint8_t* source =
                    shape + static_cast<std::size_t>(y - image.top - image.shadowY) * image.width;
                for (int x = r.left; x < r.right; ++x) {
                    const unsigned c = source[x - image.left - image.shadowX];
                    if (c) at(x, y) = Over(Premultiplied(edge.back, shadowAlpha, c), at(x, y));
                }
            }
        }
        for (std::size_t e = 0; e < image.edgeCount && outlined; ++e) {
            const CueImage::Edge& edge = image.edges[e];
            const std::uint8_t outlineAlpha = Scale(edge.outline.a, fade);
            if (!outlineAlpha) continue;
            for (int y = own.top; y < own.bottom; ++y) {
                const std::size_t row = static_cast<std::size_t>(y - image.top) * image.width;
                for (int x = own.left; x < own.right; ++x) {
                    const std::size_t i = row + (x - image.left);
                    const unsigned grown = edge.dilated[i];
                    const unsigned covered = image.coverage[i];
                    if (grown <= covered) continue;
                    // The rim only: the text is drawn over it next, so let it show
                    // exactly what the text leaves uncovered.
                    const unsigned textAlpha = image.body[i] >> 24;
                    if (textAlpha >= 255) continue;
                    const unsigned want = (grown - covered) * outlineAlpha;
                    const unsigned rim = std::min(255u, want / (255 - textAlpha));
                    at(x, y) = Over(Premultiplied(edge.outline, 255, rim), at(x, y));
                }
            }
        }
    }
    for (int y = own.top; y < own.bottom; ++y) {
        const std::uint32_t* source =
            image.body.data() + static_cast<std::size_t>(y - image.top) * image.width;
        for (int x = own.left; x < own.right; ++x) {
            const std::uint32_t pixel = source[x - image.left];
            if (pixel) at(x, y) = Over(pixel, at(x, y));
        }
    }
}

OverlayRasterizer::OverlayRasterizer() : impl_(std::make_unique<Impl>()) {}
OverlayRasterizer::~OverlayRasterizer() = default;

bool OverlayRasterizer::Render(const Document& document, std::span<const std::size_t> cues,
                               std::int64_t timeMs, int frameWidth, int frameHeight,
                               frames::Overlay& overlay) {
    Impl& impl = *impl_;
    overlay.left = overlay.top = overlay.width = overlay.height = 0;
    overlay.pixels.clear();
    if (!impl.dc || frameWidth <= 0 || frameHeight <= 0) return false;
    impl.fonts.Trim();

    // Visible cues, lower layers first, the timeline's order within a layer.
    impl.order.clear();
    for (const std::size_t index : cues) {
        if (index >= document.cues.size()) continue;
        const subtitles::Cue& cue = document.cues[index];
        if (document.Empty(cue) || subtitles::FadeAlpha(cue, timeMs) == 0) continue;
        impl.order.push_back(index);
    }
    // Insertion sort: stable, and unlike std::stable_sort it needs no buffer.
    for (std::size_t i = 1; i < impl.order.size(); ++i) {
        const std::size_t moving = impl.order[i];
        std::size_t j = i;
        for (; j > 0 && document.cues[impl.order[j - 1]].layer > document.cues[moving].layer; --j)
            impl.order[j] = impl.order[j - 1];
        impl.order[j] = moving;
    }
    if (impl.images.size() < impl.order.size()) impl.images.resize(impl.order.size());

    const Space space = SpaceFor(document, frameWidth, frameHeight);
    impl.lines.clear();
    impl.segments.clear();
    std::size_t laidOut = 0;
    for (const std::size_t index : impl.order) {
        CueImage& image = impl.images[laidOut];
        subtitles::EvaluateCue(document, index, timeMs, image.evaluated);
        image.fade = static_cast<std::uint8_t>(std::lround(image.evaluated.fade * 255));
        if (image.fade == 0 || image.evaluated.runs.empty()) continue;
        if (impl.Layout(document, image.evaluated, space, frameWidth, frameHeight, image)) {
            ++laidOut;
        }
    }
    SelectObject(impl.dc, impl.initialFont.get());
    impl.order.resize(laidOut);
    if (laidOut == 0) return false;

    impl.Place(space, frameWidth, frameHeight);
    Rect bounds;
    for (std::size_t k = 0; k < laidOut; ++k) {
        if (!impl.images[k].hidden) bounds = bounds.Union(impl.images[k].FrameRect());
    }
    bounds = bounds.Intersect({0, 0, frameWidth, frameHeight});
    if (bounds.Empty()) return false;

    overlay.left = bounds.left;
    overlay.top = bounds.top;
    overlay.width = bounds.right - bounds.left;
    overlay.height = bounds.bottom - bounds.top;
    overlay.pixels.assign(static_cast<std::size_t>(overlay.width) * overlay.height, 0);
    for (std::size_t k = 0; k < laidOut; ++k) {
        if (!impl.images[k].hidden) impl.Compose(impl.images[k], bounds, overlay);
    }

    // Trim fully transparent borders (overhang and outline room) off the result.
    Rect used{overlay.width, overlay.height, 0, 0};
    for (int y = 0; y < overlay.height; ++y) {
        const std::uint32_t* row =
            overlay.pixels.data() + static_cast<std::size_t>(y) * overlay.width;
        for (int x = 0; x < overlay.width; ++x) {
            if (!(row[x] >> 24)) continue;
            used.left = std::min(used.left, x);
            used.right = std::max(used.right, x + 1);
            used.top = std::min(used.top, y);
            used.bottom = std::max(used.bottom, y + 1);
        }
    }
    if (used.Empty()) {
        overlay.left = overlay.top = overlay.width = overlay.height = 0;
        overlay.pixels.clear();
        return false;
    }
    if (used.left > 0 || used.top > 0 || used.right < overlay.width ||
        used.bottom < overlay.height) {
        const int width = used.right - used.left;
        for (int y = used.top; y < used.bottom; ++y) {
            std::memmove(
                overlay.pixels.data() + static_cast<std::size_t>(y - used.top) * width,
                overlay.pixels.data() + static_cast<std::size_t>(y) * overlay.width + used.left,
                width * sizeof(std::uint32_t));
        }
        overlay.left += used.left;
        overlay.top += used.top;
        overlay.width = width;
        overlay.height = used.bottom - used.top;
        overlay.pixels.resize(static_cast<std::size_t>(overlay.width) * overlay.height);
    }
    return true;
}

}  // namespace subtitle_filter
