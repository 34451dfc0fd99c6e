// The renderer's frame time beside libass's on the same scripts and fonts, in
// one run: a changed two-line outlined dialogue cue every frame, a rotated sign
// with \blur3 turning by \t, a \kf karaoke line and a still drawing whose
// colour turns, all at 1080p. Like with like: our coverage images against
// libass's (ass_render_frame), each left for the caller to blend. Beside them,
// both composed into one premultiplied BGRA overlay (ours by the renderer's own
// composer, libass's by a plain loop, as a filter would write it). The ratios
// of the medians are printed at the end.
#include <ass/ass.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "render/renderer.h"
#include "subtitles/ssa_parser.h"
#include "tests/native/render/fonts.h"

namespace {

// Both renderers get this frame size, and the script header's PlayRes is the same 1920x1080, so
// script coordinates are output pixels and no scaling enters the comparison.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kFrameMs = 40;
// 250 frames of 40 ms make 10 s, which is also the length of the \t ranges and of the karaoke
// syllables below. A change here has to keep those in step.
constexpr int kFrames = 250;

// Events are appended straight to this string, so it has to end with the Format line of [Events].
// Field order matters: the Default style's 1,3,2,2 are BorderStyle, Outline, Shadow and Alignment,
// giving a 3 px outline, a 2 px shadow and bottom-centred text.
const char* kHeader =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\nScaledBorderAndShadow: "
    "yes\nWrapStyle: 0\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, "
    "SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, "
    "ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
    "Encoding\nStyle: Default,Tahoma,64,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,"
    "100,0,0,1,3,2,2,60,60,50,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, "
    "MarginR, MarginV, Effect, Text\n";

// Formats milliseconds as an H:MM:SS.cc script time; 9960 becomes 0:00:09.96. The hour is fixed at
// 0, so it holds for times below one hour. Digits under 10 ms are dropped, which costs nothing
// here since frame times are multiples of 40.
std::string Time(int ms) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0:%02d:%02d.%02d", ms / 60000, ms / 1000 % 60,
                  ms / 10 % 100);
    return buffer;
}

// One two-line cue per frame, each with other words.
std::string DialogueScript() {
    const char* words[] = {"the", "quick",   "brown", "fox",   "jumps", "over",
                           "a",   "lazy",    "dog",   "while", "seven", "wizards",
                           "hum", "quietly", "about", "boxing"};
    std::string s = kHeader;
    for (int f = 0; f < kFrames; ++f) {
        std::string text;
        // Stepping by 5 through 16 words repeats none within the line, as 5 and 16 share no
        // factor. Frame 1 takes indices 3, 8, 13, 2, 7, 12, 1: "fox dog quietly brown lazy hum
        // quick". Neighbouring frames start at different words, so their text differs; the
        // sequence comes round after 16 frames.
        for (int w = 0; w < 7; ++w) text += std::string(w ? " " : "") + words[(f * 3 + w * 5) % 16];
        text += "\\N";
        for (int w = 0; w < 6; ++w) text += std::string(w ? " " : "") + words[(f * 7 + w * 3) % 16];
        // Cue f runs from 40f to 40(f+1) ms, so each cue ends exactly where the next begins. That
        // shared edge is why the dialogue benchmarks sample 1 ms after it.
        s += "Dialogue: 0," + Time(f * kFrameMs) + "," + Time((f + 1) * kFrameMs) +
             ",Default,,0,0,0,," + text + "\n";
    }
    return s;
}

// The turn from -10 to 50 degrees takes the whole 10 s, so each frame adds 0.24 degrees and no two
// frames of a pass show the same picture; frame 125, at 5000 ms, stands at 20 degrees. The cue
// itself lasts 20 s and is on screen throughout.
const char* kSign =
    "Dialogue: 0,0:00:00.00,0:00:20.00,Default,,0,0,0,,"
    "{\\an5\\pos(960,400)\\fs90\\bord2\\blur3\\frz-10\\t(0,10000,\\frz50)}"
    "CLOSED FOR RENOVATION\n";
// Ten syllables of \kf100, one second each, fill the 10 s pass, so the sweep is under way in every
// frame sampled.
const char* kKaraoke =
    "Dialogue: 0,0:00:00.00,0:00:20.00,Default,,0,0,0,,"
    "{\\kf100}Ka{\\kf100}ra{\\kf100}o{\\kf100}ke {\\kf100}sings {\\kf100}a"
    "{\\kf100}long {\\kf100}in {\\kf100}the {\\kf100}night\n";
// A still drawing (a banner of curves) in a cue whose colour turns every frame.
const char* kDrawing =
    "Dialogue: 0,0:00:00.00,0:00:20.00,Default,,0,0,0,,"
    "{\\an7\\pos(200,150)\\bord3\\shad0\\t(0,10000,\\1c&H0000FF&)\\p1}"
    "m 0 0 b 400 -80 1000 80 1400 0 l 1400 300 b 1000 380 400 220 0 300\n";

// libass with its images composed into one premultiplied BGRA overlay.
class Libass {
  public:
    // Everything that is done once, font setup and parsing included, happens here, outside the
    // timed loops. The library comes first because the renderer and the track are both created
    // from it.
    explicit Libass(const std::string& script) {
        library_ = ass_library_init();
        ass_set_fonts_dir(library_, SUBPLAYER_FONTS_DIR);
        ass_set_extract_fonts(library_, 1);
        renderer_ = ass_renderer_init(library_);
        ass_set_frame_size(renderer_, kWidth, kHeight);
        ass_set_storage_size(renderer_, kWidth, kHeight);
        // With ASS_FONTPROVIDER_NONE no system fonts are looked up: glyphs come from the fonts
        // directory set above, so the result does not depend on what the machine has installed.
        ass_set_fonts(renderer_, nullptr, "Tahoma", ASS_FONTPROVIDER_NONE, nullptr, 0);
        // ass_read_memory takes a non-const buffer, so it is given a copy and the caller's script
        // stays untouched.
        std::string copy = script;
        track_ = ass_read_memory(library_, copy.data(), copy.size(), nullptr);
    }
    // Released in reverse order of creation, since the track and the renderer both depend on the
    // library.
    ~Libass() {
        ass_free_track(track_);
        ass_renderer_done(renderer_);
        ass_library_done(library_);
    }
    // libass's own drawing alone: its images, not composed.
    ASS_Image* Images(long long ms) {
        int changed = 0;
        // The returned list belongs to the renderer and lasts until its next ass_render_frame
        // call, so callers use it at once and do not free it.
        return ass_render_frame(renderer_, track_, ms, &changed);
    }
    // Composes in two passes: the first finds the box around all images, the second blends them
    // into a canvas of just that size. Returns the canvas's pixel count, or 0 when nothing is
    // visible.
    std::size_t Frame(long long ms) {
        ASS_Image* images = Images(ms);
        // Starting from an inverted box lets the first image set all four edges. With an empty
        // list right stays 0 and left 1920, which the check below catches.
        int left = kWidth, top = kHeight, right = 0, bottom = 0;
        for (ASS_Image* i = images; i; i = i->next) {
            left = std::min(left, i->dst_x);
            top = std::min(top, i->dst_y);
            right = std::max(right, i->dst_x + i->w);
            bottom = std::max(bottom, i->dst_y + i->h);
        }
        if (right <= left || bottom <= top) return 0;
        const int w = right - left;
        // Every pixel is cleared to transparent, as the blend reads what is already there. The
        // vector is a member so its storage carries over from frame to frame.
        canvas_.assign(static_cast<std::size_t>(w) * (bottom - top), 0);
        // List order is painting order: each image goes over those before it, so the passes over
        // the list cannot be rearranged.
        for (ASS_Image* i = images; i; i = i->next) {
            // The colour is packed as RGBA with its last byte holding transparency, not opacity: 0
            // there gives a = 255, fully opaque, and 0x80 gives 127.
            const unsigned a = 255 - (i->color & 0xFF);
            const unsigned r = i->color >> 24, g = (i->color >> 16) & 0xFF,
                           b = (i->color >> 8) & 0xFF;
            for (int y = 0; y < i->h; ++y) {
                // Rows are stepped by stride, which can be wider than w; only the first w bytes of
                // a row are coverage.
                const unsigned char* from = i->bitmap + static_cast<std::ptrdiff_t>(y) * i->stride;
                // The canvas begins at (left, top) of the frame, so both offsets are subtracted.
                // The box includes every image, so neither difference is negative.
                std::uint32_t* to = canvas_.data() +
                                    static_cast<std::size_t>(i->dst_y + y - top) * w +
                                    (i->dst_x - left);
                for (int x = 0; x < i->w; ++x) {
                    const unsigned c = from[x] * a / 255;
                    if (!c) continue;
                    const unsigned keep = 255 - c;
                    const std::uint32_t d = to[x];
                    // Source-over on premultiplied pixels. Black at c = 128 over opaque white
                    // keeps 127/255 of it: alpha 128 + 127 = 255, colours 0 + 127, giving
                    // 0xFF7F7F7F. A channel cannot pass c + keep = 255, so none carries into its
                    // neighbour.
                    to[x] = ((c + (d >> 24) * keep / 255) << 24) |
                            ((r * c / 255 + ((d >> 16) & 0xFF) * keep / 255) << 16) |
                            ((g * c / 255 + ((d >> 8) & 0xFF) * keep / 255) << 8) |
                            (b * c / 255 + (d & 0xFF) * keep / 255);
                }
            }
        }
        return canvas_.size();
    }

  private:
    ASS_Library* library_ = nullptr;
    ASS_Renderer* renderer_ = nullptr;
    ASS_Track* track_ = nullptr;
    std::vector<std::uint32_t> canvas_;
};

subtitles::Document Parse(const std::string& script) {
    subtitles::Document d;
    subtitles::ParseSubStationAlpha(script, d);
    return d;
}

// Our renderer's output for one cue a frame: images, or an overlay.
template <typename Output>
void Ours(benchmark::State& state, const std::string& script, bool cuePerFrame) {
    // Parsing and building the renderer come before the loop, and one renderer and one output
    // serve all iterations, matching how the Libass object is used.
    const subtitles::Document d = Parse(script);
    render::Renderer renderer(render_test::WineFonts());
    Output out;
    long long frame = 0;
    for (auto _ : state) {
        // Frame 250 wraps to time 0, keeping the clock inside the script however many iterations
        // the library chooses.
        const long long f = frame % kFrames;
        // The renderer is handed the index of the cue to draw. For dialogue this relies on cue f
        // of the document being the one written for frame f; the other scripts hold a single cue,
        // index 0.
        const std::size_t cue = cuePerFrame ? static_cast<std::size_t>(f) : 0;
        renderer.Render(d, std::span(&cue, 1), f * kFrameMs + (cuePerFrame ? 1 : 0), kWidth,
                        kHeight, out);
        benchmark::DoNotOptimize(out.data());
        ++frame;
    }
}

// An overlay with the data() the loop above asks of every output.
struct OverlayOut : frames::Overlay {
    const std::uint32_t* data() const { return pixels.data(); }
};
using Images = std::vector<frames::CoverageImage>;

void BM_Dialogue_Ours(benchmark::State& state) { Ours<Images>(state, DialogueScript(), true); }
void BM_Dialogue_OursComposed(benchmark::State& state) {
    Ours<OverlayOut>(state, DialogueScript(), true);
}

void BM_Dialogue_Libass(benchmark::State& state) {
    Libass libass(DialogueScript());
    long long frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(libass.Frame((frame % kFrames) * kFrameMs + 1));
        ++frame;
    }
}

// Composed libass for the single-event scripts. It samples at the frame's start, with no added
// millisecond, just as Ours does when cuePerFrame is false.
void Theirs(benchmark::State& state, const char* event) {
    Libass libass(std::string(kHeader) + event);
    long long frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(libass.Frame((frame % kFrames) * kFrameMs));
        ++frame;
    }
}

// Takes a whole script, header included, unlike Theirs. The offset must match the time Ours uses
// for the same script: 1 for dialogue, 0 for the rest.
void LibassImages(benchmark::State& state, const std::string& script, long long offset) {
    Libass libass(script);
    long long frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(libass.Images((frame % kFrames) * kFrameMs + offset));
        ++frame;
    }
}

void BM_Dialogue_LibassImages(benchmark::State& state) { LibassImages(state, DialogueScript(), 1); }
void BM_Sign_LibassImages(benchmark::State& state) {
    LibassImages(state, std::string(kHeader) + kSign, 0);
}
void BM_Karaoke_LibassImages(benchmark::State& state) {
    LibassImages(state, std::string(kHeader) + kKaraoke, 0);
}
void BM_Sign_Ours(benchmark::State& state) {
    Ours<Images>(state, std::string(kHeader) + kSign, false);
}
void BM_Sign_OursComposed(benchmark::State& state) {
    Ours<OverlayOut>(state, std::string(kHeader) + kSign, false);
}
void BM_Drawing_LibassImages(benchmark::State& state) {
    LibassImages(state, std::string(kHeader) + kDrawing, 0);
}
void BM_Drawing_Ours(benchmark::State& state) {
    Ours<Images>(state, std::string(kHeader) + kDrawing, false);
}
void BM_Drawing_OursComposed(benchmark::State& state) {
    Ours<OverlayOut>(state, std::string(kHeader) + kDrawing, false);
}
void BM_Drawing_Libass(benchmark::State& state) { Theirs(state, kDrawing); }
void BM_Sign_Libass(benchmark::State& state) { Theirs(state, kSign); }
void BM_Karaoke_Ours(benchmark::State& state) {
    Ours<Images>(state, std::string(kHeader) + kKaraoke, false);
}
void BM_Karaoke_OursComposed(benchmark::State& state) {
    Ours<OverlayOut>(state, std::string(kHeader) + kKaraoke, false);
}
void BM_Karaoke_Libass(benchmark::State& state) { Theirs(state, kKaraoke); }

// The unit is part of the result: the stored medians are in each benchmark's own unit, and main
// prints them as "us".
BENCHMARK(BM_Dialogue_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dialogue_LibassImages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dialogue_OursComposed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dialogue_Libass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sign_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sign_LibassImages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sign_OursComposed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sign_Libass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Karaoke_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Karaoke_LibassImages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Karaoke_OursComposed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Karaoke_Libass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drawing_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drawing_LibassImages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drawing_OursComposed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drawing_Libass)->Unit(benchmark::kMicrosecond);

// Keeps the median of each benchmark's repetitions for the closing ratios.
class Medians : public benchmark::ConsoleReporter {
  public:
    // Aggregates arrive here along with the single repetitions. The key is the bare function name,
    // without the suffixes the library adds for options, so main can look it up. The base class
    // still prints the usual table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    args.push_back(repetitions.data());
    // Repetitions of every benchmark taken in a shuffled order, so a change in
    // the machine's load falls on ours and libass's alike.
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleaving.data());
    // Initialize removes the flags it recognises and lowers the count, so it needs a variable it
    // can change. The two strings above must outlive the call, as args only points into them.
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    Medians reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Function names are the link: "BM_" + "Sign" + "_Ours" must spell a registered benchmark. One
    // that did not run, for instance because of a filter, yields 0.
    const auto median = [&](const char* name, const char* what) {
        const auto found = reporter.medians.find(std::string("BM_") + name + what);
        return found == reporter.medians.end() ? 0.0 : found->second;
    };
    for (const char* name : {"Dialogue", "Sign", "Karaoke", "Drawing"}) {
        const double ours = median(name, "_Ours"), theirs = median(name, "_LibassImages");
        const double composed = median(name, "_OursComposed"), both = median(name, "_Libass");
        // Needs both medians, so a filtered run skips the line instead of dividing by zero. A
        // ratio below 1 means ours took less time.
        if (ours > 0 && theirs > 0)
            std::printf("%-9s images:   ours %8.1f us  libass %8.1f us  ratio %.2f (goal <= 1.0)\n",
                        name, ours, theirs, ours / theirs);
        if (composed > 0 && both > 0)
            std::printf("%-9s composed: ours %8.1f us  libass %8.1f us  ratio %.2f\n", name,
                        composed, both, composed / both);
    }
    return 0;
}
