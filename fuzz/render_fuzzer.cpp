// The renderer over untrusted scripts: the input is parsed as SSA/ASS and its
// cues drawn at a few times into small frames; its last bytes also bend the
// first cue's evaluated values (rotations, scales, borders, blurs, karaoke,
// clips, a drawing) within and past their bounds. Every overlay must lie in
// its frame and hold premultiplied pixels; the coverage images drawn the other
// way must lie in the frame too, every byte of them readable, and compose into
// that same overlay.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz_checks.h"
#include "render/paint.h"
#include "render/renderer.h"
#include "subtitles/evaluation.h"
#include "subtitles/ssa_parser.h"
#include "tests/native/render/fonts.h"

namespace {

void CheckOverlay(const frames::Overlay& o, bool drawn, int width, int height) {
    // What Render returned must agree with the overlay it filled; with nothing drawn there is no
    // more to check.
    fuzzing::Require(drawn == !o.empty(), "drawn means a non-empty overlay");
    if (!drawn) return;
    fuzzing::Require(
        o.left >= 0 && o.top >= 0 && o.left + o.width <= width && o.top + o.height <= height,
        "the overlay lies in the frame");
    // Widened before multiplying, so the product is taken in size_t and not in int.
    fuzzing::Require(o.pixels.size() == static_cast<std::size_t>(o.width) * o.height,
                     "the overlay holds its pixels");
    for (const std::uint32_t p : o.pixels) {
        const unsigned a = p >> 24;
        // A premultiplied colour byte cannot exceed its alpha: 0x80402010 passes, while 0x40800000
        // fails because red 0x80 is above alpha 0x40.
        fuzzing::Require(((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a,
                         "pixels are premultiplied");
    }
}

void CheckImages(std::span<const frames::CoverageImage> images, bool drawn,
                 const frames::Overlay& overlay, int width, int height) {
    fuzzing::Require(drawn == !images.empty(), "drawn means some images");
    unsigned sum = 0;
    for (const frames::CoverageImage& i : images) {
        // The stride may exceed the width, so rows are found by stride and only the first width
        // bytes of each are read.
        fuzzing::Require(!i.empty() && i.coverage && i.stride >= i.width, "images are whole");
        fuzzing::Require(
            i.left >= 0 && i.top >= 0 && i.left + i.width <= width && i.top + i.height <= height,
            "images lie in the frame");
        for (int y = 0; y < i.height; ++y)
            for (int x = 0; x < i.width; ++x) sum += i.coverage[y * i.stride + x];
    }
    // Kept between calls, so ComposeImages also has to replace what an earlier, perhaps larger,
    // result left there.
    static frames::Overlay composed;
    render::ComposeImages(images, composed);
    // An empty list is composed as well and must equal the overlay of a frame where nothing was
    // drawn. Height needs no test of its own: equal widths and equal pixel counts settle it for a
    // drawn overlay.
    fuzzing::Require(composed.left == overlay.left && composed.top == overlay.top &&
                         composed.width == overlay.width && composed.pixels == overlay.pixels,
                     "the images compose into the overlay");
    // Every byte was read (ASan checks the reads); the sum keeps them read.
    static volatile unsigned sink;
    sink = sum;
    (void)sink;
}

// Reads numbers from the end of the input, as far as it goes.
struct Tail {
    const std::uint8_t* data;
    std::size_t size;
    // Takes two bytes off the end and reads them as a signed little-endian number, times scale.
    // Bytes FF FF give -1 * scale, and the range is -32768 to 32767 times scale. Once fewer than
    // two bytes are left each call gives 0, so a short input leaves the later values at zero.
    double Next(double scale) {
        if (size < 2) return 0;
        size -= 2;
        const int v = static_cast<std::int16_t>(data[size] | (data[size + 1] << 8));
        return v * scale;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    subtitles::Document document;
    subtitles::ParseSubStationAlpha(text, document);
    // Caps the drawing work for one input; the cues past the 64th are dropped.
    if (document.cues.size() > 64) document.cues.resize(64);
    // Built once and used for all inputs, so the fonts are set up a single time and whatever the
    // renderer keeps carries over from one input to the next.
    static render::Renderer renderer(render_test::WineFonts());
    frames::Overlay overlay;
    static std::vector<frames::CoverageImage> images;
    std::vector<std::size_t> all(document.cues.size());
    // Every cue is passed as an index, whether or not it is active at t.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    const int sizes[][2] = {{320, 180}, {97, 31}};
    for (const auto& s : sizes) {
        for (const std::int64_t t : {std::int64_t{0}, std::int64_t{1500}}) {
            const bool drawn = renderer.Render(document, all, t, s[0], s[1], overlay);
            CheckOverlay(overlay, drawn, s[0], s[1]);
            // Both output forms are compared at time 0 only. The images call must follow the
            // overlay call with the same arguments, since CheckImages compares the two results.
            if (t == 0) {
                const bool seen = renderer.Render(document, all, t, s[0], s[1], images);
                CheckImages(images, seen, overlay, s[0], s[1]);
            }
        }
    }
    // The bent cue below names cue 0 of this document, so there has to be one.
    if (document.cues.empty()) return 0;

    // The first cue with values no parser gives yet.
    subtitles::EvaluatedCue cue;
    subtitles::Path drawing;
    // Reads the same bytes the parser saw, from the other end. The order of the Next calls decides
    // which bytes feed which value, so moving one changes what a saved input means.
    Tail tail{data, size};
    {
        // Evaluated through the renderer's own path, then bent.
        cue.cue = 0;
        cue.alignment = static_cast<int>(tail.Next(0.01));
        // Braces evaluate their items from left to right, so x always takes its bytes before y.
        cue.position = subtitles::Point{tail.Next(0.05), tail.Next(0.05)};
        if (tail.Next(1) > 0) cue.origin = subtitles::Point{tail.Next(0.1), tail.Next(0.1)};
        // Runs from about -2.8 to 3.8, well past the 0 to 1 that CheckEvaluation demands of
        // evaluated cues.
        cue.fade = tail.Next(1e-4) + 0.5;
        cue.wrapStyle = static_cast<int>(tail.Next(1)) % 4;
        const double clip = tail.Next(1);
        // Above 10000 is a path, 1 to 10000 a rectangle, and zero or less no clip.
        cue.clip.kind = clip > 10000 ? subtitles::ClipKind::Path
                        : clip > 0   ? subtitles::ClipKind::Rectangle
                                     : subtitles::ClipKind::None;
        cue.clip.inverse = tail.Next(1) > 0;
        cue.clip.left = tail.Next(0.05);
        cue.clip.top = tail.Next(0.05);
        // The added size is never negative, so the rectangle stays ordered.
        cue.clip.right = cue.clip.left + std::fabs(tail.Next(0.05));
        cue.clip.bottom = cue.clip.top + std::fabs(tail.Next(0.05));
        // At most 32 further commands, as 32768 * 0.001 is cut to 32.
        const int points = static_cast<int>(std::fabs(tail.Next(0.001)));
        drawing.commands.push_back({subtitles::PathVerb::Move, 0, 1});
        drawing.points.push_back({tail.Next(0.01), tail.Next(0.01)});
        for (int i = 0; i < points; ++i) {
            const auto verb =
                static_cast<subtitles::PathVerb>(static_cast<int>(std::fabs(tail.Next(1))) % 7);
            // The count must match the points pushed below. After the opening Move, a Bezier gets
            // first 1 and count 3, and the next command then starts at point 4.
            const std::uint32_t count = verb == subtitles::PathVerb::Bezier        ? 3
                                        : verb == subtitles::PathVerb::SplineClose ? 0
                                                                                   : 1;
            drawing.commands.push_back(
                {verb, static_cast<std::uint32_t>(drawing.points.size()), count});
            for (std::uint32_t k = 0; k < count; ++k)
                drawing.points.push_back({tail.Next(0.01), tail.Next(0.01)});
        }
        // Taken once all commands and points are in, because a later push_back could move their
        // storage.
        cue.clip.path = drawing.view();
        subtitles::EvaluatedRun run;
        run.text = u"Fuzz зд 漢字";
        run.fontName = u"Tahoma";
        run.fontSize = tail.Next(0.01);
        run.weight = static_cast<int>(tail.Next(0.1));
        run.italic = tail.Next(1) > 0;
        run.underline = tail.Next(1) > 0;
        run.strikeOut = tail.Next(1) > 0;
        run.borderX = tail.Next(0.001);
        run.borderY = tail.Next(0.001);
        run.shadowX = tail.Next(0.01);
        run.shadowY = tail.Next(0.01);
        run.be = static_cast<int>(tail.Next(0.001));
        run.blur = tail.Next(0.001);
        run.scaleX = tail.Next(0.0005);
        run.scaleY = tail.Next(0.0005);
        run.spacing = tail.Next(0.01);
        run.rotX = tail.Next(0.01);
        run.rotY = tail.Next(0.01);
        run.rotZ = tail.Next(0.05);
        run.shearX = tail.Next(0.0001);
        run.shearY = tail.Next(0.0001);
        // The remainder keeps the cast within 0 to 3.
        run.karaoke.kind =
            static_cast<subtitles::KaraokeKind>(static_cast<int>(std::fabs(tail.Next(1))) % 4);
        run.karaoke.fill = tail.Next(0.0001);
        cue.runs.push_back(run);
        // Copies the text run's bent values, so that the same borders, blurs and rotations are
        // also applied to a drawing.
        subtitles::EvaluatedRun shape = run;
        shape.breakBefore = tail.Next(1) > 0;
        shape.text = {};
        shape.drawingScale = 1;
        shape.drawing = drawing.view();
        cue.runs.push_back(shape);
    }
    for (const auto& s : sizes) {
        // This overload takes evaluated cues directly, so the bent values reach the renderer
        // without EvaluateCue replacing them.
        const bool drawn = renderer.Render(document, std::span(&cue, 1), s[0], s[1], overlay);
        CheckOverlay(overlay, drawn, s[0], s[1]);
        const bool seen = renderer.Render(document, std::span(&cue, 1), s[0], s[1], images);
        CheckImages(images, seen, overlay, s[0], s[1]);
    }
    return 0;
}
