/*
 * Turns subtitle cues into coverage images for one frame. Cues given by index are evaluated first,
 * and each Render overload ends in the one that takes evaluated cues and fills the image list.
 * That one sorts by layer, lets Prepare style and lay out each cue, places the visible ones
 * together, then builds, clips and appends their images in painting order. Placement sits between
 * the two loops because it takes the laid-out sizes of the whole set, while building needs the
 * final positions. The working buffers live in Impl and are reused from call to call, so each
 * stage resets what it takes over.
 */
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "render/colour_matrix.h"
#include "render/compose.h"
#include "render/cue_images.h"
#include "render/drawing_path.h"
#include "render/glyph_cache.h"
#include "render/layout.h"
#include "render/paint.h"
#include "render/placement.h"
#include "render/rasterizer.h"
#include "subtitles/evaluation.h"

namespace render {
namespace {

using subtitles::Document;
using subtitles::EvaluatedCue;
using subtitles::EvaluatedRun;

// An outline or shadow scaled below a pixel (the reference style in a small
// picture) all but vanishes, and white text over bright video with it: keep one.
constexpr double kMinEdgePixels = 1.0;

// The viewer's distance for \frx and \fry, in frame pixels whatever the
// picture's size: what libass's perspective measures (a \fry60 line of
// Tahoma at 360 and at 1080 lines).
constexpr double kPerspectiveDistance = 20000.0 / 64;

// \blur's radius to the Gaussian's standard deviation: libass's \blur5 edge
// rises from 10% to 90% over 10.7 pixels, 2.56 deviations of 4.2 pixels.
constexpr double kBlurSigmaPerRadius = 0.83;

// One visible cue, from layout to painting.
struct Drawn {
    const EvaluatedCue* cue = nullptr;
    std::uint8_t fade = 255;
    std::vector<RunStyle> styles;
    TextLayout layout;
    std::vector<Part> parts;
    ImageClip clip;
    // clip.mask points at this member, so the entry must stay where it is from Clip until Append
    // has run.
    Bitmap clipMask;      // a vector clip's coverage
    double edge = 0;      // border room around the block, for stacking and clamping
    Vec2 block;           // top-left in the frame
    bool hidden = false;  // stacked past the picture's far edge
};

// One remembered font match; family, weight and italic are the key.
struct FaceEntry {
    std::u16string family;
    int weight = 400;
    bool italic = false;
    FaceId face = kNoFace;
    FaceMetrics metrics;
};

// Infinities and NaN become 0, not the limit: with a limit of 100, 250 gives 100 but infinity
// gives 0.
double Finite(double v, double limit) {
    return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0;
}

}  // namespace

// Members are initialised in the order declared, and composer is built from glyphs, so glyphs has
// to stay above it.
struct Renderer::Impl {
    explicit Impl(FontProvider& f) : fonts(f), glyphs(f), composer(glyphs) {}
    FontProvider& fonts;
    GlyphCache glyphs;
    CueComposer composer;
    std::optional<frames::YuvMatrix> frameMatrix;
    std::vector<FaceEntry> faces;
    // Grows but does not shrink; only the first count entries belong to the current frame.
    std::vector<Drawn> drawn;
    std::vector<PlacedCue> placed;
    std::vector<std::vector<TextPiece>> pieces;
    std::vector<EvaluatedCue> evaluated;
    std::vector<const EvaluatedCue*> order;
    LayoutScratch layoutScratch;
    Rasterizer clipRasterizer;
    Path clipPath;
    CueImages cueImages;
    std::vector<frames::CoverageImage> images;  // for the overlay's Render

    // The reference lasts only until the next call, which may clear or reallocate the list;
    // StyleOf copies what it needs at once.
    const FaceEntry& Face(std::u16string_view family, int weight, bool italic) {
        for (const FaceEntry& e : faces)
            if (e.weight == weight && e.italic == italic && e.family == family) return e;
        // A miss with 257 entries held starts the list afresh, which bounds both memory and the
        // linear search above.
        if (faces.size() > 256) faces.clear();
        FaceEntry e;
        e.family = family;
        e.weight = weight;
        e.italic = italic;
        e.face = fonts.MatchFace({family, weight, italic});
        e.metrics = fonts.Metrics(e.face);
        faces.push_back(std::move(e));
        return faces.back();
    }

    RunStyle StyleOf(const Document& document, const EvaluatedRun& run, const ScriptSpace& space,
                     int frameHeight, frames::YuvMatrix matrix);
    bool Prepare(const Document& document, const EvaluatedCue& cue, const ScriptSpace& space,
                 int frameWidth, int frameHeight, frames::YuvMatrix matrix, Drawn& d);
    void Place(std::size_t count, const ScriptSpace& space, int frameWidth, int frameHeight);
    void Clip(const EvaluatedCue& cue, const ScriptSpace& space, const Rect& frame, Drawn& d);
};

// Converts one run from script units to frame pixels. Script numbers go through Finite before they
// are scaled, so a NaN or infinity cannot spread into layout or matrices. The transform's two
// origins are left for Place to set, as they depend on the whole cue.
RunStyle Renderer::Impl::StyleOf(const Document& document, const EvaluatedRun& run,
                                 const ScriptSpace& space, int frameHeight,
                                 frames::YuvMatrix matrix) {
    RunStyle s;
    // These are factors, 1 being normal size, and a negative one becomes 0.
    const double scaleX = std::clamp(Finite(run.scaleX, 100), 0.0, 100.0);
    const double scaleY = std::clamp(Finite(run.scaleY, 100), 0.0, 100.0);
    if (run.drawingScale > 0) {
        // Drawings are in script coordinates, sized like text: by the height.
        s.emX = space.sy * scaleX;
        s.emY = space.sy * scaleY;
    } else {
        const FaceEntry& face = Face(run.fontName, run.weight, run.italic);
        s.face = face.face;
        s.metrics = face.metrics;
        // The cell height in ems; the floor avoids dividing by zero for a face without metrics. If
        // ascent + descent is 1.2, size 48 with space.sy 2.5 is a cell of 120 pixels and an em of
        // 100.
        const double cell = std::max(0.01, s.metrics.ascent + s.metrics.descent);
        // The size is the cell height; text taller than a few pictures is of
        // no use and is bounded.
        const double size =
            std::clamp(Finite(run.fontSize, 1e9) * space.sy, 1.0, 4.0 * frameHeight);
        // On a picture of another shape than the script, positions stretch
        // with it but text keeps its proportions, tied to the height (as libass
        // draws it).
        s.emY = size * scaleY / cell;
        s.emX = size * scaleX / cell;
        // Follows the height like the glyphs do, and may be negative to pull them together.
        s.spacing = Finite(run.spacing, 1e4) * space.sy;
    }
    s.underline = run.underline;
    s.strikeOut = run.strikeOut;
    s.primary = ForFrame(run.primary, document.colourMatrix, matrix);
    s.secondary = ForFrame(run.secondary, document.colourMatrix, matrix);
    s.outline = ForFrame(run.outline, document.colourMatrix, matrix);
    s.back = ForFrame(run.back, document.colourMatrix, matrix);
    const bool scaled = document.scaledBorderAndShadow;
    const double ex = scaled ? space.sy : 1, ey = scaled ? space.sy : 1;
    // Limits twice, because scaling can carry a value past the limit again. In a document without
    // its own space, 2 scaled by 0.25 is 0.5 and is raised to 1, while 0 stays 0 so that no edge
    // appears where none was asked for.
    auto edge = [&](double v, double scale, double limit) {
        v = Finite(v, limit) * scale;
        if (!HasOwnSpace(document) && v > 0) v = std::max(v, kMinEdgePixels);
        return std::clamp(v, -limit, limit);
    };
    // A negative radius means no border, whereas the shadow offsets below keep their sign, which
    // gives their direction.
    s.borderX = std::max(0.0, edge(run.borderX, ex, kMaxBorder));
    s.borderY = std::max(0.0, edge(run.borderY, ey, kMaxBorder));
    s.shadowX = edge(run.shadowX, ex, kMaxShadow);
    s.shadowY = edge(run.shadowY, ey, kMaxShadow);
    s.edgeBlur = std::clamp(run.be, 0, kMaxEdgeBlur);
    // A radius of 5 at scale 1 becomes a deviation of 4.15 pixels. The edge blur above counts
    // passes and so is not scaled.
    s.blur = std::clamp(Finite(run.blur, kMaxBlur) * ey * kBlurSigmaPerRadius, 0.0, kMaxBlur);
    s.transform.shearX = Finite(run.shearX, 100);
    s.transform.shearY = Finite(run.shearY, 100);
    s.transform.rotX = Finite(run.rotX, 1e6);
    s.transform.rotY = Finite(run.rotY, 1e6);
    s.transform.rotZ = Finite(run.rotZ, 1e6);
    s.transform.distance = kPerspectiveDistance;
    switch (run.karaoke.kind) {
        case subtitles::KaraokeKind::None:
            s.karaoke = Karaoke::None;
            break;
        case subtitles::KaraokeKind::Switch:
            s.karaoke = Karaoke::Switch;
            break;
        case subtitles::KaraokeKind::Sweep:
            s.karaoke = Karaoke::Sweep;
            break;
        case subtitles::KaraokeKind::Outline:
            s.karaoke = Karaoke::Outline;
            break;
    }
    s.karaokeSung = Finite(run.karaoke.fill, 1);
    return s;
}

// Fills d with the styles and layout of one cue, and returns false if there is nothing to see.
// Render then offers the same d to the next cue, so whatever is read later must be set anew here
// or in a later stage.
bool Renderer::Impl::Prepare(const Document& document, const EvaluatedCue& cue,
                             const ScriptSpace& space, int frameWidth, int frameHeight,
                             frames::YuvMatrix matrix, Drawn& d) {
    d.cue = &cue;
    d.styles.clear();
    // The rows are emptied rather than removed, which keeps their storage for the next cue.
    for (auto& row : pieces) row.clear();
    std::size_t lineCount = 0;
    double edge = 0;
    for (const EvaluatedRun& run : cue.runs) {
        // The first run opens a line whatever its flag says. Flags false, false, true give two
        // rows, of two pieces and one.
        if (lineCount == 0 || run.breakBefore) {
            if (pieces.size() <= lineCount) pieces.emplace_back();
            ++lineCount;
        }
        // The index is that of the style pushed further down; a run skipped in between adds
        // neither piece nor style, so the two stay in step.
        TextPiece piece{run.text, static_cast<std::uint32_t>(d.styles.size()), nullptr};
        if (run.drawingScale > 0) {
            if (run.drawing.empty()) continue;
            piece.text = {};
            piece.drawing = &glyphs.Drawing(run.drawing);
        } else if (run.text.empty() && lineCount > 1 && !pieces[lineCount - 1].empty()) {
            // An empty run that opens a line is not skipped, so a blank line still reaches LayOut
            // with a piece and a style.
            continue;
        }
        d.styles.push_back(StyleOf(document, run, space, frameHeight, matrix));
        edge = std::max({edge, d.styles.back().borderX, d.styles.back().borderY});
        pieces[lineCount - 1].push_back(piece);
    }
    // Margins are in script units: 10 on each side at space.sx 5 leave 1820 of 1920 pixels. The
    // floor of 1 covers margins wider than the frame.
    const double wrapWidth =
        std::max(1.0, frameWidth - (cue.margins.left + cue.margins.right) * space.sx);
    const int column = AlignmentColumn(cue);
    // ASS runs are set apart, as scripts are written for it (VSFilter, libass);
    // the style's Encoding -1 asks for whole lines (libass's extension), as the
    // formats without a layout of their own always have them.
    const bool wholeLines =
        !HasOwnSpace(document) || (!cue.runs.empty() && cue.runs.front().encoding == -1);
    // Only the first lineCount rows are passed, since pieces may hold more from a cue with more
    // lines.
    LayOut(fonts, std::span(pieces.data(), lineCount), d.styles, wrapWidth, cue.wrapStyle, column,
           wholeLines ? Bidi::WholeLine : Bidi::PerRun, layoutScratch, d.layout);
    d.edge = std::ceil(edge);
    // A fade of 0.5 gives 127.5, rounded to 128; one below half a step rounds to 0 and drops the
    // cue.
    d.fade =
        static_cast<std::uint8_t>(std::lround(std::clamp(Finite(cue.fade, 1), 0.0, 1.0) * 255));
    return d.fade > 0 && d.layout.width > 0 && d.layout.height > 0;
}

// Hands the sizes of all visible cues to the free function in one call, then copies each position
// back to its cue.
void Renderer::Impl::Place(std::size_t count, const ScriptSpace& space, int frameWidth,
                           int frameHeight) {
    placed.resize(std::max(placed.size(), count));
    for (std::size_t k = 0; k < count; ++k) {
        const Drawn& d = drawn[k];
        // Assigned whole, so no position from an earlier frame survives in the entry.
        placed[k] = {d.cue, d.layout.width, d.layout.height, d.edge, {}, {}, false};
    }
    // The qualification is needed: a plain Place would find this member function instead.
    render::Place(std::span(placed.data(), count), space, frameWidth, frameHeight);
    for (std::size_t k = 0; k < count; ++k) {
        Drawn& d = drawn[k];
        d.block = placed[k].block;
        d.hidden = placed[k].hidden;
        // All runs share the same origins, so the cue turns and shears as one block.
        for (RunStyle& s : d.styles) {
            s.transform.origin = placed[k].origin;
            s.transform.shearOrigin = d.block;
        }
    }
}

// Sets d.clip in frame pixels from the cue's clip, as a rectangle or as a coverage mask.
void Renderer::Impl::Clip(const EvaluatedCue& cue, const ScriptSpace& space, const Rect& frame,
                          Drawn& d) {
    const subtitles::EvaluatedClip& clip = cue.clip;
    d.clip = {};
    d.clip.inverse = clip.inverse;
    if (clip.kind == subtitles::ClipKind::None) return;
    if (clip.kind == subtitles::ClipKind::Rectangle) {
        const Vec2 a = space.At({clip.left, clip.top}), b = space.At({clip.right, clip.bottom});
        // The limit keeps the rounded value well inside the range of int.
        auto px = [](double v) { return static_cast<int>(std::lround(Finite(v, 1e7))); };
        d.clip.kind = ImageClip::Kind::Rectangle;
        d.clip.rect = Rect{px(a.x), px(a.y), px(b.x), px(b.y)}.Intersect(frame);
        // A rectangle wholly outside the frame becomes an empty one but keeps its kind, so it is
        // not taken for no clip.
        if (d.clip.rect.Empty()) d.clip.rect = {};
        return;
    }
    DrawingToPath(clip.path, clipPath);
    // Without the reset, the edges of the previous cue's clip would add to this one's winding.
    clipRasterizer.Reset();
    // Maps x to space.sx * x + space.x0: with 2 and 100, x = 50 lands on 200.
    clipRasterizer.Add(clipPath, Matrix3{{space.sx, 0, space.x0, 0, space.sy, 0, 0, 0, 1}});
    // Cutting the bounds to the frame keeps a huge path from asking for a huge mask.
    clipRasterizer.Fill(clipRasterizer.Bounds().Intersect(frame), d.clipMask);
    d.clip.kind = ImageClip::Kind::Mask;
    d.clip.mask = &d.clipMask;
}

Renderer::Renderer(FontProvider& fonts) : impl_(std::make_unique<Impl>(fonts)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
Renderer::~Renderer() = default;

void Renderer::SetFrameMatrix(std::optional<frames::YuvMatrix> matrix) {
    impl_->frameMatrix = matrix;
}

bool Renderer::Render(const Document& document, std::span<const std::size_t> cues,
                      std::int64_t timeMs, int frameWidth, int frameHeight,
                      std::vector<frames::CoverageImage>& images) {
    Impl& impl = *impl_;
    std::size_t count = 0;
    for (const std::size_t index : cues) {
        // The range test must come first, as the second test indexes the list with it.
        if (index >= document.cues.size() || document.Empty(document.cues[index])) continue;
        if (impl.evaluated.size() <= count) impl.evaluated.emplace_back();
        subtitles::EvaluateCue(document, index, timeMs, impl.evaluated[count++]);
    }
    // The span stops at count, since evaluated may hold cues from a longer earlier call. It must
    // not grow during the call below, which keeps pointers into it.
    return Render(document, std::span(impl.evaluated.data(), count), frameWidth, frameHeight,
                  images);
}

bool Renderer::Render(const Document& document, std::span<const std::size_t> cues,
                      std::int64_t timeMs, int frameWidth, int frameHeight,
                      frames::Overlay& overlay) {
    // The result is passed over because ComposeImages has to run on an empty list too, to empty
    // the overlay.
    Render(document, cues, timeMs, frameWidth, frameHeight, impl_->images);
    return ComposeImages(impl_->images, overlay);
}

bool Renderer::Render(const Document& document, std::span<const EvaluatedCue> cues, int frameWidth,
                      int frameHeight, frames::Overlay& overlay) {
    Render(document, cues, frameWidth, frameHeight, impl_->images);
    return ComposeImages(impl_->images, overlay);
}

bool Renderer::Render(const Document& document, std::span<const EvaluatedCue> cues, int frameWidth,
                      int frameHeight, std::vector<frames::CoverageImage>& images) {
    Impl& impl = *impl_;
    // Done before the size check, so that a call without a usable frame also returns no images.
    images.clear();
    impl.cueImages.Reset();
    if (frameWidth <= 0 || frameHeight <= 0) return false;
    // Trimmed before any cue is prepared, because the pieces made by Prepare hold pointers
    // obtained from this cache.
    impl.glyphs.Trim();

    // Lower layers first, the given order within a layer (the cues' addresses
    // in the span: std::stable_sort would take a buffer on every call).
    std::vector<const EvaluatedCue*>& order = impl.order;
    order.clear();
    for (const EvaluatedCue& cue : cues) order.push_back(&cue);
    // Layers 1, 0, 1 come out as the second cue, then the first, then the third.
    std::sort(order.begin(), order.end(), [](const EvaluatedCue* a, const EvaluatedCue* b) {
        return a->layer != b->layer ? a->layer < b->layer : std::less<>()(a, b);
    });
    // Sized once, ahead of the loops, so that no entry moves while pointers into it are in use.
    if (impl.drawn.size() < order.size()) impl.drawn.resize(order.size());

    const ScriptSpace space = SpaceFor(document, frameWidth, frameHeight);
    const frames::YuvMatrix matrix =
        impl.frameMatrix ? *impl.frameMatrix : frames::MatrixForHeight(frameHeight);
    std::size_t count = 0;
    // The count advances only for a visible cue, and the next one overwrites a rejected slot. If
    // the second of three is faded out, slots 0 and 1 hold the first and third, still in layer
    // order.
    for (const EvaluatedCue* cue : order)
        if (impl.Prepare(document, *cue, space, frameWidth, frameHeight, matrix, impl.drawn[count]))
            ++count;
    impl.Place(count, space, frameWidth, frameHeight);

    const Rect frame{0, 0, frameWidth, frameHeight};
    for (std::size_t k = 0; k < count; ++k) {
        Drawn& d = impl.drawn[k];
        if (d.hidden) {
            // The entry is reused, so it may still hold parts from an earlier frame.
            d.parts.clear();
            continue;
        }
        // Room for borders and blurs reaching in from outside the picture.
        double reach = 2;
        // Three deviations take in nearly all of a Gaussian. Border 4, blur 2 and edge blur 1 need
        // 4 + 6 + 1 + 2 = 13 pixels.
        for (const RunStyle& s : d.styles)
            reach = std::max(reach, std::max(s.borderX, s.borderY) + 3 * s.blur + s.edgeBlur + 2);
        const int r = static_cast<int>(std::ceil(reach));
        impl.composer.Build(d.layout, d.styles, d.block,
                            d.cue->borderStyle == subtitles::BorderStyle::OpaqueBox,
                            frame.Grown(r, r), d.parts);
        impl.Clip(*d.cue, space, frame, d);
        // Appending in slot order is what makes the image list run from lower layers to higher
        // ones.
        impl.cueImages.Append(d.parts, d.styles, d.fade, d.clip, frame, images);
    }
    return !images.empty();
}

}  // namespace render
