// Blending a subtitle cue's coverage images into a frame, in one run, at each
// SIMD level the processor has, against
// - Overlay: the same cue as one premultiplied overlay, prepared once and
//   blended into each frame (a cue that stays);
// - OverlayChanged: that overlay prepared and blended in each frame (a cue
//   that changes every frame, once it is painted);
// - CopyTouched: copying the bytes under the images' union.
//
// The cue: two lines of outlined dialogue at 1080p as a renderer hands them
// over, six images (per line: shadow, border, fill), glyph strokes with
// anti-aliased edges and mostly empty pixels between and around them.
// --benchmark_filter=AVX2 (or SSE2, portable) runs one level's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/frames/frame_fixtures.h"
#include "bench/times_reporter.h"
#include "frames/blend.h"
#include "frames/coverage_image.h"
#include "frames/frame_planes.h"
#include "frames/simd.h"
#include "tests/native/frames/pixel_formats.h"
#include "tests/native/frames/simd_levels.h"

namespace {

using bench_frames::ByteRow;
using bench_frames::LayoutOf;
using bench_frames::Levels;
using bench_frames::TouchedRows;
using frames::CoverageImage;
using frames::FrameLayout;
using frames::Overlay;
using frames::PixelFormat;
using frames::SimdLevel;
using frames::test_support::kAllFormats;
using frames::test_support::NameOf;
using frames::test_support::ScopedSimdLevel;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::vector<std::uint8_t> FrameBytes(const FrameLayout& layout) {
    std::vector<std::uint8_t> bytes(frames::FrameByteSize(layout));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(16 + (i * 7919 >> 3) % 220);
    return bytes;
}

struct Segment {
    float x0, y0, x1, y1;
};

// A line of glyphs as stroke segments (a 30 px advance, 40 px tall letters
// of two to four strokes, 6 px wide, a space every few letters).
std::vector<Segment> LineStrokes(int letters, std::mt19937& random) {
    const Segment shapes[] = {
        {4, 10, 4, 50},  {22, 10, 22, 50}, {4, 10, 22, 10},  {4, 30, 22, 30},
        {4, 50, 22, 50}, {4, 50, 22, 10},  {13, 30, 13, 50}, {4, 0, 4, 50},
    };
    std::vector<Segment> strokes;
    int x = 0;
    for (int i = 0; i < letters; ++i, x += 30) {
        if (random() % 6 == 0) continue;  // a space
        const int count = 2 + static_cast<int>(random() % 3);
        for (int s = 0; s < count; ++s) {
            Segment g = shapes[random() % 8];
            g.x0 += static_cast<float>(x);
            g.x1 += static_cast<float>(x);
            strokes.push_back(g);
        }
    }
    return strokes;
}

float Distance(const Segment& s, float x, float y) {
    const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const float t = std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / (dx * dx + dy * dy), 0.f, 1.f);
    return std::hypot(x - s.x0 - t * dx, y - s.y0 - t * dy);
}

struct Cue {
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<CoverageImage> images;
};

// Coverage of strokes of half-width r: 1 inside, falling to 0 over a pixel.
void AddImage(Cue& cue, const std::vector<Segment>& strokes, float r, int left, int top, int width,
              int height, int dx, int dy, std::uint8_t grey, std::uint8_t alpha) {
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(width) * height, 0);
    for (const Segment& s : strokes) {
        const int x0 = static_cast<int>(std::min(s.x0, s.x1) - r - 1) + dx;
        const int x1 = static_cast<int>(std::max(s.x0, s.x1) + r + 2) + dx;
        const int y0 = static_cast<int>(std::min(s.y0, s.y1) - r - 1) + dy;
        const int y1 = static_cast<int>(std::max(s.y0, s.y1) + r + 2) + dy;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
                const float d = Distance(s, static_cast<float>(x - dx) + 0.5f,
                                         static_cast<float>(y - dy) + 0.5f);
                const float c = std::clamp(r + 0.5f - d, 0.f, 1.f);
                auto& b = coverage[static_cast<std::size_t>(y) * width + x];
                b = std::max(b, static_cast<std::uint8_t>(std::lround(c * 255)));
            }
    }
    cue.bytes.push_back(std::move(coverage));
    cue.images.push_back(
        {left, top, width, height, width, cue.bytes.back().data(), grey, grey, grey, alpha});
}

// Two centred lines near the bottom: shadow (black, half opaque, 3 px down
// and right), border (black, 3 px), fill (white), per line.
Cue DialogueCue() {
    Cue cue;
    cue.bytes.reserve(6);
    std::mt19937 random(2024);
    constexpr float kStroke = 3.f, kBorder = 3.f;
    constexpr int kPad = 6, kShadow = 3;
    for (int line = 0; line < 2; ++line) {
        const int letters = line == 0 ? 46 : 30;
        const std::vector<Segment> strokes = LineStrokes(letters, random);
        const int width = letters * 30 + 2 * kPad;
        const int height = 50 + 2 * kPad;
        const int left = (kWidth - width) / 2;
        const int top = kHeight - 200 + 72 * line;
        AddImage(cue, strokes, kStroke + kBorder, left + kShadow, top + kShadow, width, height,
                 kPad, kPad, 0, 128);
        AddImage(cue, strokes, kStroke + kBorder, left, top, width, height, kPad, kPad, 0, 255);
        AddImage(cue, strokes, kStroke, left, top, width, height, kPad, kPad, 255, 255);
    }
    return cue;
}

// The cue as one premultiplied overlay over the images' union, each image
// composited over the ones before it: what a renderer painting an overlay
// hands over.
Overlay OverlayOf(const Cue& cue) {
    int x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
    for (const CoverageImage& im : cue.images) {
        x0 = std::min(x0, im.left), y0 = std::min(y0, im.top);
        x1 = std::max(x1, im.left + im.width), y1 = std::max(y1, im.top + im.height);
    }
    Overlay o{x0, y0, x1 - x0, y1 - y0, {}};
    o.pixels.assign(static_cast<std::size_t>(o.width) * o.height, 0);
    auto div255 = [](unsigned v) { return (v + 127) / 255; };
    for (const CoverageImage& im : cue.images)
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                const unsigned a = div255(im.coverage[y * im.stride + x] * im.a);
                if (a == 0) continue;
                std::uint32_t& px = o.pixels[static_cast<std::size_t>(im.top + y - y0) * o.width +
                                             (im.left + x - x0)];
                const unsigned src[4] = {div255(a * im.b), div255(a * im.g), div255(a * im.r), a};
                std::uint32_t out = 0;
                for (int c = 0; c < 4; ++c)
                    out |= std::min(255u, src[c] + div255(((px >> (8 * c)) & 0xFF) * (255 - a)))
                           << (8 * c);
                px = out;
            }
    return o;
}

const Cue& TheCue() {
    static const Cue cue = DialogueCue();
    return cue;
}

const Overlay& TheOverlay() {
    static const Overlay overlay = OverlayOf(TheCue());
    return overlay;
}

void BM_Images(benchmark::State& state, PixelFormat format, SimdLevel level) {
    const ScopedSimdLevel used(level);
    const FrameLayout layout = LayoutOf(format, kWidth, kHeight, true);
    std::vector<std::uint8_t> frame = FrameBytes(layout);
    const Cue& cue = TheCue();
    for (auto _ : state) {
        frames::BlendImages(cue.images, frame.data(), layout);
        benchmark::ClobberMemory();
    }
}

// A cue that stays: its overlay prepared once, blended into each frame.
void BM_Overlay(benchmark::State& state, PixelFormat format, SimdLevel level) {
    const ScopedSimdLevel used(level);
    const FrameLayout layout = LayoutOf(format, kWidth, kHeight, true);
    std::vector<std::uint8_t> frame = FrameBytes(layout);
    const frames::PreparedOverlay prepared(TheOverlay(), layout);
    for (auto _ : state) {
        prepared.BlendInto(frame.data());
        benchmark::ClobberMemory();
    }
}

// A cue that changes every frame: its overlay prepared and blended each time.
void BM_OverlayChanged(benchmark::State& state, PixelFormat format, SimdLevel level) {
    const ScopedSimdLevel used(level);
    const FrameLayout layout = LayoutOf(format, kWidth, kHeight, true);
    std::vector<std::uint8_t> frame = FrameBytes(layout);
    for (auto _ : state) {
        frames::BlendOverlay(TheOverlay(), frame.data(), layout);
        benchmark::ClobberMemory();
    }
}

void BM_CopyTouched(benchmark::State& state, PixelFormat format) {
    const FrameLayout layout = LayoutOf(format, kWidth, kHeight, true);
    const std::vector<std::uint8_t> source = FrameBytes(layout);
    std::vector<std::uint8_t> frame(source.size());
    const std::vector<ByteRow> rows = TouchedRows(TheOverlay(), layout);
    for (auto _ : state) {
        for (const ByteRow& r : rows)
            std::memcpy(frame.data() + r.offset, source.data() + r.offset, r.length);
        benchmark::ClobberMemory();
    }
}

std::string Name(const char* what, PixelFormat f, SimdLevel level) {
    return std::string(what) + "/" + NameOf(f) + "/" + frames::NameOf(level);
}

const bool kRegistered = [] {
    for (const PixelFormat f : kAllFormats) {
        for (const SimdLevel level : Levels()) {
            benchmark::RegisterBenchmark(Name("Images", f, level).c_str(), BM_Images, f, level);
            benchmark::RegisterBenchmark(Name("Overlay", f, level).c_str(), BM_Overlay, f, level);
            benchmark::RegisterBenchmark(Name("OverlayChanged", f, level).c_str(),
                                         BM_OverlayChanged, f, level);
        }
        benchmark::RegisterBenchmark((std::string("CopyTouched/") + NameOf(f)).c_str(),
                                     BM_CopyTouched, f);
    }
    return true;
}();

class RatioReporter : public bench_support::TimesReporter {
  public:
    void PrintRatios() const {
        const Cue& cue = TheCue();
        std::size_t covered = 0, pixels = 0;
        for (const CoverageImage& im : cue.images) {
            pixels += static_cast<std::size_t>(im.width) * im.height;
            for (int i = 0; i < im.width * im.height; ++i) covered += im.coverage[i] != 0;
        }
        std::printf("\nsix images, %zu pixels, %.0f%% of them covered\n", pixels,
                    100.0 * static_cast<double>(covered) / static_cast<double>(pixels));
        std::printf("%-24s %8s %14s %16s %12s\n", "images", "us", "/ overlay", "/ changed overlay",
                    "/ copy");
        for (const PixelFormat f : kAllFormats)
            for (const SimdLevel level : Levels()) {
                const double images = TimeOf(Name("Images", f, level));
                if (images <= 0.0) continue;
                auto ratio = [&](const std::string& baseline) {
                    const double b = TimeOf(baseline);
                    return b > 0.0 ? images / b : 0.0;
                };
                std::printf("%-24s %8.1f %14.2f %16.2f %12.2f\n", Name("Images", f, level).c_str(),
                            images / 1000.0, ratio(Name("Overlay", f, level)),
                            ratio(Name("OverlayChanged", f, level)),
                            ratio(std::string("CopyTouched/") + NameOf(f)));
            }
    }
};

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunAndPrintRatios<RatioReporter>(argc, argv);
}
