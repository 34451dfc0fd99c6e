// The filter's work on one frame split into its stages, for a cue drawn anew
// in every frame (a two-line outlined 1080p cue that moves) and for one that
// stays, into a 1080p YV12 frame: drawing the cue as one composed overlay,
// converting it for the frame and blending it, against drawing it as coverage
// images blended straight in; and the font provider's share of drawing.
//
//   subtitle_filter_stages_bench [frames]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frames/blend.h"
#include "frames/coverage_image.h"
#include "frames/frame_planes.h"
#include "render/renderer.h"
#include "subtitle_filter/gdi_font_provider.h"
#include "subtitle_filter/overlay_rasterizer.h"
#include "subtitle_filter/picture_painter.h"
#include "subtitle_filter/subtitle_track.h"
#include "subtitles/subtitle_loader.h"
#include "win/program_path.h"

namespace {

// Microseconds since an arbitrary start, so only differences mean anything. The frequency is fixed
// while the system runs and is asked for once. Working in double avoids overflow in the
// multiplication: 25 ticks at 10 MHz come out as 2.5.
double Now() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1e6 / frequency;
}

// Sorts its own copy. With 200 frames and 5 left out there are 195 values, and index 97 is the
// exact middle.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::wstring Write(const wchar_t* name, const std::string& text) {
    const std::wstring path = win::ProgramFolder() + name;
    std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::trunc) << text;
    return path;
}

// Builds a script with a single cue, which is why Report can address it as index 0. `tags` lands
// directly before the cue's text, where override tags take effect.
std::string Script(const char* tags) {
    return std::string(
               "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 1920\r\nPlayResY: 1080\r\n\r\n"
               "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, "
               "SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, "
               "ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
               "MarginL, MarginR, MarginV, Encoding\r\n"
               "Style: Default,Tahoma,64,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,"
               "100,100,0,0,1,3,2,2,60,60,60,1\r\n\r\n[Events]\r\nFormat: Layer, Start, End, "
               "Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
               "Dialogue: 0,0:00:00.00,10:00:00.00,Default,,0,0,0,,") +
           tags +
           "Two lines of subtitles, moving in every frame\\Nof the clip, as long as it "
           "plays\r\n";
}

// Times every call the renderer makes into the platform's fonts.
class TimedFonts final : public render::FontProvider {
  public:
    // The real provider, to which each call is passed on. Calls it makes to itself do not come
    // back through this class, so no time is counted twice.
    subtitle_filter::GdiFontProvider gdi;
    double spent = 0;
    int calls = 0;

    // Adds up the time and number of calls until the caller resets them. The result is kept in a
    // variable while the clock is read, so `f` must return something; the void methods below
    // return a dummy 0.
    template <typename F>
    auto Timed(F f) {
        const double t = Now();
        auto r = f();
        spent += Now() - t;
        ++calls;
        return r;
    }

    render::FaceId MatchFace(const render::FaceRequest& r) override {
        return Timed([&] { return gdi.MatchFace(r); });
    }
    render::FaceMetrics Metrics(render::FaceId f) override {
        return Timed([&] { return gdi.Metrics(f); });
    }
    render::GlyphRef FindGlyph(render::FaceId f, char32_t c) override {
        return Timed([&] { return gdi.FindGlyph(f, c); });
    }
    void Shape(render::FaceId f, std::u16string_view t, bool rightToLeft,
               std::vector<render::ShapedGlyph>& out) override {
        Timed([&] {
            gdi.Shape(f, t, rightToLeft, out);
            return 0;
        });
    }
    int BidiLevels(std::u16string_view t, int base, std::vector<std::uint8_t>& levels) override {
        return Timed([&] { return gdi.BidiLevels(t, base, levels); });
    }
    void GlyphOutline(render::GlyphRef g, render::Path& out) override {
        Timed([&] {
            gdi.GlyphOutline(g, out);
            return 0;
        });
    }
    // Passed on untimed, so loading font data is not counted in the fonts' share.
    bool AddFontData(std::span<const std::uint8_t> b) override { return gdi.AddFontData(b); }
};

// Per-frame medians in microseconds of each stage, for `frames` frames 40 ms apart.
void Report(const char* name, const std::wstring& path, int frames) {
    const frames::FrameLayout layout{frames::PixelFormat::Yv12, 1920, 1080, 1920, false};
    // In YV12 the value 128 is neutral chroma and a middle grey. The loops below all blend into
    // this one frame without refilling it; only the times are of interest, not the picture.
    std::vector<std::uint8_t> frame(frames::FrameByteSize(layout), 128);
    auto document = subtitles::LoadSubtitleFile(std::filesystem::path(path), 25).document;
    // The span points at this local, so `cue` has to live as long as `cues` is in use.
    const std::size_t cue = 0;
    const auto cues = std::span(&cue, 1);
    constexpr int kWarm = 5;  // frames left out of the medians: caches fill

    // A composed overlay, converted for the frame's layout and blended in.
    subtitle_filter::OverlayRasterizer rasterizer;
    // Kept outside the loop because its size is printed at the end, as the last frame left it.
    frames::Overlay overlay;
    std::vector<double> draw, prepare, blend, blendKept;
    for (int f = 0; f < frames; ++f) {
        const double t0 = Now();
        // Frame 5 is drawn for 200 ms. The moving cue goes from (700,900) to (1220,700) in 8000 ms
        // and stands at (713,895) by then. With the default 200 frames the last time is 7960 ms,
        // still within the move.
        rasterizer.Render(*document, cues, f * 40ll, 1920, 1080, overlay);
        const double t1 = Now();
        const frames::PreparedOverlay prepared(overlay, layout);
        const double t2 = Now();
        prepared.BlendInto(frame.data());
        const double t3 = Now();
        prepared.BlendInto(frame.data());  // as a kept picture is, frame after frame
        const double t4 = Now();
        // The warm-up frames do the full work and are merely not recorded.
        if (f < kWarm) continue;
        draw.push_back(t1 - t0);
        prepare.push_back(t2 - t1);
        blend.push_back(t3 - t2);
        blendKept.push_back(t4 - t3);
    }

    // Coverage images blended straight into the frame.
    subtitle_filter::OverlayRasterizer imageRasterizer;
    std::vector<frames::CoverageImage> images;
    std::vector<double> drawImages, blendImages, blendImagesKept;
    for (int f = 0; f < frames; ++f) {
        const double t0 = Now();
        // The type of the last argument selects drawing into images. This loop has a rasterizer of
        // its own, so nothing the overlay loop left in the other one shortens its drawing.
        imageRasterizer.Render(*document, cues, f * 40ll, 1920, 1080, images);
        const double t1 = Now();
        frames::BlendImages(images, frame.data(), layout);
        const double t2 = Now();
        // The same images once more without drawing them: the price of a frame whose picture has
        // not changed.
        frames::BlendImages(images, frame.data(), layout);
        const double t3 = Now();
        if (f < kWarm) continue;
        drawImages.push_back(t1 - t0);
        blendImages.push_back(t2 - t1);
        blendImagesKept.push_back(t3 - t2);
    }

    // The filter's own path: the track's picture through its painter.
    subtitle_filter::SubtitleTrack track;
    track.Load(path.c_str(), 25);
    subtitle_filter::PicturePainter painter;
    std::vector<double> filterPath;
    bool kept = false;
    for (int f = 0; f < frames; ++f) {
        const double t0 = Now();
        // A null picture means there is nothing to paint; such a frame is still timed.
        if (const subtitle_filter::Picture* picture = track.PictureAt(f * 40ll, 1920, 1080)) {
            painter.Draw(*picture, frame.data(), layout);
            // Overwritten on each painted frame, so the report names the path the last one took.
            kept = picture->kept;
        }
        const double t1 = Now();
        if (f >= kWarm) filterPath.push_back(t1 - t0);
    }

    // The fonts' share of drawing.
    TimedFonts fonts;
    render::Renderer renderer(fonts);
    std::vector<double> provider;
    int calls = 0;
    for (int f = 0; f < frames; ++f) {
        // Reset for each frame, so that the total read after Render belongs to that frame alone.
        fonts.spent = 0;
        fonts.calls = 0;
        // Draws into the `images` of the earlier loop, so the count printed below is that of the
        // last frame drawn here.
        renderer.Render(*document, cues, f * 40ll, 1920, 1080, images);
        if (f < kWarm) continue;
        provider.push_back(fonts.spent);
        // The call count is the last frame's, whereas the time printed beside it is a median.
        calls = fonts.calls;
    }
    std::printf("%s (%zu images, overlay %dx%d), per frame in us (medians):\n", name, images.size(),
                overlay.width, overlay.height);
    std::printf("  overlay: draw %7.1f  prepare %7.1f  blend %6.1f  (kept: blend %6.1f)\n",
                Median(draw), Median(prepare), Median(blend), Median(blendKept));
    std::printf("  images:  draw %7.1f  blend %6.1f  (kept: blend %6.1f)\n", Median(drawImages),
                Median(blendImages), Median(blendImagesKept));
    std::printf("  the filter's path (%s): %.1f\n", kept ? "overlay kept" : "images",
                Median(filterPath));
    std::printf("  the fonts' share of a draw %.1f (%d calls)\n", Median(provider), calls);
}

}  // namespace

int main(int argc, char** argv) {
    // At least 10 frames, so that after the 5 warm-up frames some are left for the medians.
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const std::wstring moving =
        Write(L"stages_moving.ass", Script("{\\move(700,900,1220,700,0,8000)}"));
    // Without tags the cue keeps its styled place, and the text drawn is the same as in the moving
    // script.
    const std::wstring still = Write(L"stages_still.ass", Script(""));
    Report("moving", moving, frames);
    Report("static", still, frames);
    return 0;
}
