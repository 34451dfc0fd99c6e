// The renderer's stages alone on the rotated sign of render_bench (CLOSED FOR
// RENOVATION, 90 px Tahoma turned by 30 degrees, at 1080p): scan conversion of
// its outlines into one bitmap, its 2 px border, and \blur3 over that border,
// each at every SIMD level this machine runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "frames/simd.h"
#include "render/blur.h"
#include "render/dilation.h"
#include "render/rasterizer.h"
#include "tests/native/render/fonts.h"

namespace {

// Glyph i's outline and its map to the frame sit at the same index in both vectors, which must
// therefore grow together.
struct Sign {
    std::vector<render::Path> outlines;
    std::vector<render::Matrix3> maps;
};

// Built on the first call and shared afterwards. The benchmarks reach it before their loops, so
// font matching and shaping are not timed.
const Sign& TheSign() {
    static const Sign sign = [] {
        Sign s;
        render::FontProvider& fonts = render_test::WineFonts();
        const render::FaceId face = fonts.MatchFace({u"Tahoma", 400, false});
        std::vector<render::ShapedGlyph> glyphs;
        fonts.Shape(face, u"CLOSED FOR RENOVATION", false, glyphs);
        const double em = 90 / 1.2, turn = 30 * 3.14159265358979 / 180;
        const double c = std::cos(turn), n = std::sin(turn);
        double pen = 0;
        for (const render::ShapedGlyph& g : glyphs) {
            // The reference is valid only until the next emplace_back, which may move the
            // elements, so the outline is filled right away.
            render::Path& p = s.outlines.emplace_back();
            fonts.GlyphOutline(g.ref, p);
            // Turned about (960, 400), the pen on a baseline through it.
            const double x = pen - 560, y = 30;
            // Scales by em = 75, rotates, then translates. With the pen at 560, x is 0 and the
            // glyph's origin lands at (960 + 15, 400 + 26), the 30 px offset turned by 30 degrees.
            s.maps.push_back({{em * c, em * n, 960 + x * c + y * n, -em * n, em * c,
                               400 - x * n + y * c, 0, 0, 1}});
            // Advances are in ems, hence the factor. The pen moves along the unrotated baseline;
            // the map does the turning.
            pen += g.advance * em;
        }
        return s;
    }();
    return sign;
}

render::Bitmap Fill() {
    render::Rasterizer r;
    for (std::size_t i = 0; i < TheSign().outlines.size(); ++i)
        r.Add(TheSign().outlines[i], TheSign().maps[i]);
    render::Bitmap out;
    // Bounds is taken after every outline has been added, so the bitmap covers the whole sign.
    r.Fill(r.Bounds(), out);
    return out;
}

render::Bitmap Border() {
    render::Dilation dilation;
    render::Bitmap out;
    dilation.Apply(Fill(), 2.5, 2.5, out);
    return out;
}

// Called first in each benchmark, so the input bitmaps too are made at the chosen level. After
// SkipWithError the timed loop runs no iterations, though the rest of the benchmark still
// executes.
void AtLevel(benchmark::State& state) {
    const auto level = static_cast<frames::SimdLevel>(state.range(0));
    if (frames::UseSimdLevel(level) != level) state.SkipWithError("level not supported");
    state.SetLabel(frames::NameOf(level));
}

void BM_Stage_Rasterize(benchmark::State& state) {
    AtLevel(state);
    const Sign& sign = TheSign();
    render::Rasterizer r;
    render::Bitmap out;
    for (auto _ : state) {
        // Without the reset, outlines would pile up from one iteration to the next.
        r.Reset();
        for (std::size_t i = 0; i < sign.outlines.size(); ++i)
            r.Add(sign.outlines[i], sign.maps[i]);
        r.Fill(r.Bounds(), out);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}

void BM_Stage_Border(benchmark::State& state) {
    AtLevel(state);
    // Filled once outside the loop, leaving only the dilation in the measurement.
    const render::Bitmap fill = Fill();
    render::Dilation dilation;
    render::Bitmap out;
    for (auto _ : state) {
        dilation.Apply(fill, 2.5, 2.5, out);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}

void BM_Stage_Blur(benchmark::State& state) {
    AtLevel(state);
    const render::Bitmap border = Border();
    render::BlurScratch scratch;
    render::Bitmap b;
    for (auto _ : state) {
        // The blur works in place, so rectangle and pixels are restored each time; otherwise it
        // would blur its own result. This copy is part of the measured time.
        b.rect = border.rect;
        b.pixels.assign(border.pixels.begin(), border.pixels.end());
        render::GaussianBlur(b, 3 * 0.83, scratch);
        benchmark::DoNotOptimize(b.pixels.data());
    }
    // The size before blurring, for relating the time to the number of pixels.
    state.counters["pixels"] = static_cast<double>(border.pixels.size());
}

// Each level becomes the argument read back by state.range(0). The comparison relies on the
// enumerators rising from Portable to Avx2.
void Levels(benchmark::internal::Benchmark* b) {
    for (const frames::SimdLevel level :
         {frames::SimdLevel::Portable, frames::SimdLevel::Sse2, frames::SimdLevel::Avx2})
        if (level <= frames::SupportedSimdLevel()) b->Arg(static_cast<int>(level));
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Stage_Rasterize)->Apply(Levels);
BENCHMARK(BM_Stage_Border)->Apply(Levels);
BENCHMARK(BM_Stage_Blur)->Apply(Levels);

}  // namespace

BENCHMARK_MAIN();
