// The filter's work on one frame split into its stages, for a cue drawn anew
// in every frame (a two-line outlined 1080p cue that moves) and for one that
// stays: the track's drawing (evaluation, layout with the platform's shaping,
// composing), the font provider's share of it, and blending into a YV12 frame.
// Times are the median per frame over many frames.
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
#include "frames/frame_planes.h"
#include "render/renderer.h"
#include "subtitle_filter/gdi_font_provider.h"
#include "subtitle_filter/subtitle_track.h"
#include "subtitles/subtitle_loader.h"
#include "win/program_path.h"

namespace {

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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::wstring Write(const wchar_t* name, const std::string& text) {
    const std::wstring path = win::ProgramFolder() + name;
    std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::trunc) << text;
    return path;
}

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
    subtitle_filter::GdiFontProvider gdi;
    double spent = 0;
    int calls = 0;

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
    bool AddFontData(std::span<const std::uint8_t> b) override { return gdi.AddFontData(b); }
};

void Report(const char* name, const std::wstring& path, int frames) {
    const frames::FrameLayout layout{frames::PixelFormat::Yv12, 1920, 1080, 1920, false};
    std::vector<std::uint8_t> frame(frames::FrameByteSize(layout), 128);

    // The track alone: cue selection and drawing.
    subtitle_filter::SubtitleTrack track;
    track.Load(path.c_str(), 25);
    std::vector<double> draw, prepare, blend;
    const frames::Overlay* last = nullptr;
    for (int f = 0; f < frames; ++f) {
        const double t0 = Now();
        last = track.OverlayAt(f * 40ll, 1920, 1080);
        const double t1 = Now();
        if (f >= 5) draw.push_back(t1 - t0);
    }
    // Converting an overlay for the frame's layout and blending it in.
    for (int f = 0; last && f < frames; ++f) {
        const double t0 = Now();
        const frames::PreparedOverlay prepared(*last, layout);
        const double t1 = Now();
        prepared.BlendInto(frame.data());
        const double t2 = Now();
        prepare.push_back(t1 - t0);
        blend.push_back(t2 - t1);
    }

    // The renderer alone, its font calls timed.
    auto document = subtitles::LoadSubtitleFile(std::filesystem::path(path), 25).document;
    TimedFonts fonts;
    render::Renderer renderer(fonts);
    frames::Overlay overlay;
    const std::size_t cue = 0;
    std::vector<double> render, provider;
    std::vector<int> calls;
    for (int f = 0; f < frames; ++f) {
        fonts.spent = 0;
        fonts.calls = 0;
        const double t0 = Now();
        renderer.Render(*document, std::span(&cue, 1), f * 40ll, 1920, 1080, overlay);
        const double t1 = Now();
        if (f < 5) continue;
        render.push_back(t1 - t0);
        provider.push_back(fonts.spent);
        calls.push_back(fonts.calls);
    }
    std::printf(
        "%-8s track %7.1f  prepare %7.1f  blend %6.1f | render %7.1f  fonts %6.1f (%d "
        "calls)  overlay %dx%d  (us, medians)\n",
        name, Median(draw), Median(prepare), Median(blend), Median(render), Median(provider),
        calls.empty() ? 0 : calls.back(), overlay.width, overlay.height);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const std::wstring moving =
        Write(L"stages_moving.ass", Script("{\\move(700,900,1220,700,0,8000)}"));
    const std::wstring still = Write(L"stages_still.ass", Script(""));
    Report("moving", moving, frames);
    Report("static", still, frames);
    return 0;
}
