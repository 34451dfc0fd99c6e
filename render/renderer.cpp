#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/compose.h"
#include "render/glyph_cache.h"
#include "render/layout.h"
#include "subtitles/timeline.h"

namespace render {
namespace {

using subtitles::Cue;
using subtitles::Document;

// An outline or shadow scaled below a pixel (the reference style in a small
// picture) all but vanishes, and white text over bright video with it: keep one.
constexpr double kMinEdgePixels = 1.0;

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

int Alignment(const Cue& cue) { return std::clamp(cue.alignment, 1, 9); }

// One visible cue, from layout to painting.
struct Drawn {
    const Cue* cue = nullptr;
    std::uint8_t fade = 255;
    std::vector<RunStyle> styles;
    TextLayout layout;
    std::vector<Part> parts;
    double edge = 0;  // border room around the block, for stacking and clamping
    Vec2 block;       // top-left in the frame
};

struct FaceEntry {
    std::u16string family;
    bool bold = false;
    bool italic = false;
    FaceId face = kNoFace;
    FaceMetrics metrics;
};

}  // namespace

struct Renderer::Impl {
    explicit Impl(FontProvider& f) : fonts(f), glyphs(f), composer(glyphs) {}
    FontProvider& fonts;
    GlyphCache glyphs;
    CueComposer composer;
    std::vector<FaceEntry> faces;
    std::vector<Drawn> drawn;
    std::vector<std::vector<TextPiece>> pieces;

    const FaceEntry& Face(const subtitles::Run& run) {
        for (const FaceEntry& e : faces)
            if (e.bold == run.bold && e.italic == run.italic && e.family == run.fontName) return e;
        if (faces.size() > 256) faces.clear();
        FaceEntry e;
        e.family = run.fontName;
        e.bold = run.bold;
        e.italic = run.italic;
        e.face = fonts.MatchFace({run.fontName, run.bold ? 700 : 400, run.italic});
        e.metrics = fonts.Metrics(e.face);
        faces.push_back(std::move(e));
        return faces.back();
    }

    bool Prepare(const Document& document, const Cue& cue, const Space& space, int frameWidth,
                 int frameHeight, Drawn& d);
    void Place(std::size_t count, const Space& space, int frameWidth, int frameHeight);
};

bool Renderer::Impl::Prepare(const Document& document, const Cue& cue, const Space& space,
                             int frameWidth, int frameHeight, Drawn& d) {
    d.cue = &cue;
    d.styles.clear();
    pieces.clear();
    // Scripts of their own space give borders and shadows in the picture's
    // pixels (ScaledBorderAndShadow absent means no); the reference style of
    // the other formats scales them with the text.
    const bool script = document.format == subtitles::SubtitleFormat::SubStationAlpha ||
                        document.format == subtitles::SubtitleFormat::AdvancedSubStationAlpha;
    const double edgeScale = script ? 1.0 : space.sy;
    const double border =
        cue.outlineWidth > 0 ? std::max(kMinEdgePixels, cue.outlineWidth * edgeScale) : 0.0;
    const double shadow =
        cue.shadowDepth > 0 ? std::max(kMinEdgePixels, cue.shadowDepth * edgeScale) : 0.0;
    for (const subtitles::Line& line : cue.lines) {
        std::vector<TextPiece>& row = pieces.emplace_back();
        for (const subtitles::Run& run : line.runs) {
            const FaceEntry& face = Face(run);
            RunStyle s;
            s.face = face.face;
            s.metrics = face.metrics;
            const double cell = std::max(0.01, s.metrics.ascent + s.metrics.descent);
            // The size is the cell height; text taller than a few pictures is
            // of no use and is bounded.
            const double size = std::clamp(run.fontSize * space.sy, 1.0, 4.0 * frameHeight);
            s.emY = size / cell;
            s.emX = s.emY * space.sx / space.sy;
            s.underline = run.underline;
            s.strikeOut = run.strikeOut;
            s.primary = run.primary;
            s.outline = run.outline;
            s.back = run.back;
            s.borderX = std::min(script ? border : border * space.sx / space.sy, kMaxBorder);
            s.borderY = std::min(border, kMaxBorder);
            s.shadowX = s.shadowY = std::min(shadow, kMaxShadow);
            row.push_back({run.text, static_cast<std::uint32_t>(d.styles.size())});
            d.styles.push_back(s);
        }
    }
    const double wrapWidth =
        std::max(1.0, frameWidth - (cue.margins.left + cue.margins.right) * space.sx);
    const int column = (Alignment(cue) - 1) % 3;
    LayOut(fonts, pieces, d.styles, wrapWidth, document.wrapStyle, column, d.layout);
    d.edge = std::ceil(border);
    return d.layout.width > 0 && d.layout.height > 0;
}

void Renderer::Impl::Place(std::size_t count, const Space& space, int frameWidth, int frameHeight) {
    for (std::size_t k = 0; k < count; ++k) {
        Drawn& d = drawn[k];
        const Cue& cue = *d.cue;
        const int column = (Alignment(cue) - 1) % 3;
        const int row = (Alignment(cue) - 1) / 3;  // 0 bottom, 1 middle, 2 top
        const double w = d.layout.width, h = d.layout.height;
        double x = 0, y = 0;
        if (cue.position) {
            // Where the script puts it, even partly or wholly outside the picture.
            const double px = space.x0 + cue.position->x * space.sx;
            const double py = cue.position->y * space.sy;
            x = column == 0 ? px : column == 1 ? px - w / 2 : px - w;
            y = row == 2 ? py : row == 1 ? py - h / 2 : py - h;
        } else {
            const double left = cue.margins.left * space.sx;
            const double right = frameWidth - cue.margins.right * space.sx;
            const double vertical = cue.margins.vertical * space.sy;
            x = column == 0 ? left : column == 1 ? (left + right - w) / 2 : right - w;
            y = row == 2 ? vertical : row == 1 ? (frameHeight - h) / 2 : frameHeight - vertical - h;
            // Stacked cues move away from the anchored edge by the height of the
            // levels below them; a level no longer shown keeps its place.
            double offset = 0;
            for (int level = 0; level < cue.stackLevel; ++level) {
                double below = h + 2 * d.edge;
                for (std::size_t j = 0; j < count; ++j) {
                    const Cue& other = *drawn[j].cue;
                    if (j != k && !other.position && Alignment(other) == Alignment(cue) &&
                        other.layer == cue.layer && other.stackLevel == level)
                        below = drawn[j].layout.height + 2 * drawn[j].edge;
                }
                offset += below;
            }
            y += row == 0 ? -offset : offset;
            // The whole block inside the picture; one too large is centred.
            const double o = d.edge;
            auto clamp = [](double start, double size, double limit) {
                if (size > limit) return (limit - size) / 2;
                return std::clamp(start, 0.0, limit - size);
            };
            x = clamp(x - o, w + 2 * o, frameWidth) + o;
            y = clamp(y - o, h + 2 * o, frameHeight) + o;
        }
        d.block = {std::round(x), std::round(y)};
        // Rotations turn about the point the alignment anchors to.
        const Vec2 origin{d.block.x + (column == 0   ? 0
                                       : column == 1 ? w / 2
                                                     : w),
                          d.block.y + (row == 2   ? 0
                                       : row == 1 ? h / 2
                                                  : h)};
        for (RunStyle& s : d.styles) s.transform.origin = origin;
    }
}

Renderer::Renderer(FontProvider& fonts) : impl_(std::make_unique<Impl>(fonts)) {}
Renderer::~Renderer() = default;

bool Renderer::Render(const Document& document, std::span<const std::size_t> cues,
                      std::int64_t timeMs, int frameWidth, int frameHeight,
                      frames::Overlay& overlay) {
    Impl& impl = *impl_;
    overlay.left = overlay.top = overlay.width = overlay.height = 0;
    overlay.pixels.clear();
    if (frameWidth <= 0 || frameHeight <= 0) return false;
    impl.glyphs.Trim();

    // Visible cues, lower layers first, the timeline's order within a layer.
    std::vector<std::size_t> order;
    for (const std::size_t index : cues) {
        if (index >= document.cues.size()) continue;
        const Cue& cue = document.cues[index];
        if (cue.Empty() || subtitles::FadeAlpha(cue, timeMs) == 0) continue;
        order.push_back(index);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return document.cues[a].layer < document.cues[b].layer;
    });
    if (impl.drawn.size() < order.size()) impl.drawn.resize(order.size());

    const Space space = SpaceFor(document, frameWidth, frameHeight);
    std::size_t count = 0;
    for (const std::size_t index : order) {
        const Cue& cue = document.cues[index];
        Drawn& d = impl.drawn[count];
        d.fade = subtitles::FadeAlpha(cue, timeMs);
        if (impl.Prepare(document, cue, space, frameWidth, frameHeight, d)) ++count;
    }
    impl.Place(count, space, frameWidth, frameHeight);

    const Rect frame{0, 0, frameWidth, frameHeight};
    Rect bounds;
    for (std::size_t k = 0; k < count; ++k) {
        Drawn& d = impl.drawn[k];
        // Room for borders and blurs reaching in from outside the picture.
        double reach = 2;
        for (const RunStyle& s : d.styles)
            reach = std::max(reach, std::max(s.borderX, s.borderY) + 3 * s.blur + s.edgeBlur + 2);
        const int r = static_cast<int>(std::ceil(std::min(reach, 512.0)));
        impl.composer.Build(d.layout, d.styles, d.block,
                            d.cue->borderStyle == subtitles::BorderStyle::OpaqueBox,
                            frame.Grown(r, r), d.parts);
        bounds = bounds.Union(CueComposer::Bounds(d.parts, d.styles));
    }
    bounds = bounds.Intersect(frame);
    if (bounds.Empty()) return false;
    overlay.left = bounds.left;
    overlay.top = bounds.top;
    overlay.width = bounds.Width();
    overlay.height = bounds.Height();
    overlay.pixels.assign(static_cast<std::size_t>(overlay.width) * overlay.height, 0);
    for (std::size_t k = 0; k < count; ++k) {
        const Drawn& d = impl.drawn[k];
        CueComposer::PaintAll(overlay, d.parts, d.styles, d.fade, {});
    }
    return true;
}

}  // namespace render
