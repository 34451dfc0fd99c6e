// The pixel kernels against memcpy of the same bytes, in one run, at each SIMD
// level the processor has (portable loop, SSE2, AVX2):
// - blending a two-line overlay (1500x150 at the bottom) into 1080p and 4K
//   frames of each format, beside copying the rectangle it touches;
// - converting a 1080p frame to bottom-up RGB32, beside copying the RGB32 frame.
// --benchmark_filter=AVX2 (or SSE2, portable) runs one level's.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/frames/frame_fixtures.h"
#include "bench/times_reporter.h"
#include "frames/blend.h"
#include "frames/convert.h"
#include "frames/frame_planes.h"
#include "frames/simd.h"
#include "tests/native/frames/pixel_formats.h"
#include "tests/native/frames/simd_levels.h"

namespace {

using bench_frames::ByteRow;
using bench_frames::LayoutOf;
using bench_frames::Levels;
using bench_frames::TouchedRows;
using frames::FrameLayout;
using frames::Overlay;
using frames::PixelFormat;
using frames::SimdLevel;
using frames::test_support::kAllFormats;
using frames::test_support::NameOf;
using frames::test_support::ScopedSimdLevel;

// A frame's bytes, `shift` bytes past a page boundary. Sources sit half a
// page from their targets: when a copy's target lies just past its source
// modulo 4 KiB, loads wait on unrelated stores on some processors (measured
// here: 2.5x slower), and such a baseline would flatter the kernels.
class Frame {
  public:
    Frame(std::size_t size, std::size_t shift) : bytes_(size + kPage + shift), size_(size) {
        const auto base = reinterpret_cast<std::uintptr_t>(bytes_.data());
        start_ = (kPage - base % kPage) % kPage + shift;
        for (std::size_t i = 0; i < size; ++i)
            bytes_[start_ + i] = static_cast<std::uint8_t>(16 + (i * 7919 >> 3) % 220);
    }
    explicit Frame(const FrameLayout& layout, std::size_t shift = 0)
        : Frame(frames::FrameByteSize(layout), shift) {}

    std::uint8_t* data() { return bytes_.data() + start_; }
    const std::uint8_t* data() const { return bytes_.data() + start_; }
    std::size_t size() const { return size_; }

  private:
    static constexpr std::size_t kPage = 4096;
    std::vector<std::uint8_t> bytes_;
    std::size_t size_;
    std::size_t start_ = 0;
};

constexpr std::size_t kSourceShift = 2048;

// Two lines of white text with a black outline, as the rasteriser draws
// them: glyph strokes, anti-aliased edges, a transparent box around them.
Overlay TwoLineOverlay(int frameWidth, int frameHeight) {
    constexpr int kWidth = 1500;
    constexpr int kHeight = 150;
    Overlay o{
        (frameWidth - kWidth) / 2, frameHeight - kHeight - frameHeight / 20, kWidth, kHeight, {}};
    o.pixels.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
    for (int line = 0; line < 2; ++line) {
        // The first line is full, the second shorter, both centred.
        const int textWidth = line == 0 ? 1400 : 900;
        const int x0 = (kWidth - textWidth) / 2;
        const int y0 = line * 75 + 12;
        for (int y = y0; y < y0 + 52; ++y) {
            for (int x = x0; x < x0 + textWidth; ++x) {
                // Glyphs of 28 px with a 6 px gap, made of vertical and
                // horizontal strokes.
                const int gx = (x - x0) % 34;
                const int gy = y - y0;
                if (gx >= 28) continue;
                const bool stroke =
                    gx < 6 || gx >= 22 || gy < 6 || (gy >= 23 && gy < 29) || gy >= 46;
                const bool outline =
                    gx < 8 || gx >= 20 || gy < 8 || (gy >= 21 && gy < 31) || gy >= 44;
                std::uint32_t px = 0;
                if (stroke)
                    px = 0xFFFFFFFF;
                else if (outline)
                    px = 0xFF000000;
                else if (gx == 8 || gx == 19)
                    px = 0x80000000;  // anti-aliased edge of the outline
                o.pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = px;
            }
        }
    }
    return o;
}

std::size_t RowBytes(const std::vector<ByteRow>& rows) {
    std::size_t n = 0;
    for (const ByteRow& r : rows) n += r.length;
    return n;
}

void BM_Blend(benchmark::State& state, PixelFormat format, int width, int height, SimdLevel level) {
    const ScopedSimdLevel used(level);
    const FrameLayout layout = LayoutOf(format, width, height);
    Frame frame(layout);
    const Overlay overlay = TwoLineOverlay(width, height);
    const frames::PreparedOverlay prepared(overlay, layout);
    for (auto _ : state) {
        prepared.BlendInto(frame.data());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(RowBytes(TouchedRows(overlay, layout))));
}

void BM_CopyRectangle(benchmark::State& state, PixelFormat format, int width, int height) {
    const FrameLayout layout = LayoutOf(format, width, height);
    const Frame source(layout, kSourceShift);
    Frame frame(layout);
    const std::vector<ByteRow> rows = TouchedRows(TwoLineOverlay(width, height), layout);
    for (auto _ : state) {
        for (const ByteRow& r : rows)
            std::memcpy(frame.data() + r.offset, source.data() + r.offset, r.length);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(RowBytes(rows)));
}

// Preparing runs once per distinct set of cues, not per frame.
void BM_Prepare(benchmark::State& state, PixelFormat format, int width, int height) {
    const FrameLayout layout = LayoutOf(format, width, height);
    const Overlay overlay = TwoLineOverlay(width, height);
    for (auto _ : state) {
        frames::PreparedOverlay prepared(overlay, layout);
        benchmark::DoNotOptimize(&prepared);
    }
}

// Runs `step(source, target)` over whole frames, counting the target's bytes.
template <typename Step>
void FrameToFrame(benchmark::State& state, const FrameLayout& from, const FrameLayout& to,
                  Step step) {
    const Frame source(from, kSourceShift);
    Frame target(to);
    for (auto _ : state) {
        step(source, target);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(target.size()));
}

void CopyFrame(const Frame& source, Frame& target) {
    std::memcpy(target.data(), source.data(), source.size());
}

void BM_ConvertToRgb32(benchmark::State& state, PixelFormat format, SimdLevel level) {
    const ScopedSimdLevel used(level);
    const FrameLayout from = LayoutOf(format, 1920, 1080);
    const FrameLayout to = LayoutOf(PixelFormat::Rgb32, 1920, 1080, true);
    FrameToFrame(state, from, to, [&](const Frame& source, Frame& target) {
        frames::ConvertToRgb32(source.data(), from, target.data(), to);
    });
}

void BM_CopyRgb32Frame(benchmark::State& state) {
    const FrameLayout layout = LayoutOf(PixelFormat::Rgb32, 1920, 1080, true);
    FrameToFrame(state, layout, layout, CopyFrame);
}

void BM_I420ToYv12(benchmark::State& state) {
    const FrameLayout from = LayoutOf(PixelFormat::I420, 1920, 1080);
    const FrameLayout to = LayoutOf(PixelFormat::Yv12, 1920, 1080);
    FrameToFrame(state, from, to, [&](const Frame& source, Frame& target) {
        frames::I420ToYv12(source.data(), from, target.data(), to);
    });
}

void BM_CopyI420Frame(benchmark::State& state) {
    const FrameLayout layout = LayoutOf(PixelFormat::I420, 1920, 1080);
    FrameToFrame(state, layout, layout, CopyFrame);
}

// Each measurement right beside its baseline.
const bool kRegistered = [] {
    struct Size {
        const char* name;
        int width, height;
    };
    for (const Size size : {Size{"1080p", 1920, 1080}, Size{"4K", 3840, 2160}}) {
        for (const PixelFormat f : kAllFormats) {
            const std::string suffix = std::string(NameOf(f)) + "/" + size.name;
            for (const SimdLevel level : Levels())
                benchmark::RegisterBenchmark(
                    ("Blend/" + suffix + "/" + frames::NameOf(level)).c_str(), BM_Blend, f,
                    size.width, size.height, level);
            benchmark::RegisterBenchmark(("CopyRectangle/" + suffix).c_str(), BM_CopyRectangle, f,
                                         size.width, size.height);
        }
    }
    for (const PixelFormat f : kAllFormats)
        benchmark::RegisterBenchmark((std::string("Prepare/") + NameOf(f) + "/1080p").c_str(),
                                     BM_Prepare, f, 1920, 1080);
    benchmark::RegisterBenchmark("CopyRgb32Frame/1080p", BM_CopyRgb32Frame);
    for (const PixelFormat f : kAllFormats) {
        if (f == PixelFormat::Rgb32) continue;
        for (const SimdLevel level : Levels())
            benchmark::RegisterBenchmark(
                (std::string("ConvertToRgb32/") + NameOf(f) + "/1080p/" + frames::NameOf(level))
                    .c_str(),
                BM_ConvertToRgb32, f, level);
    }
    benchmark::RegisterBenchmark("CopyI420Frame/1080p", BM_CopyI420Frame);
    benchmark::RegisterBenchmark("I420ToYv12/1080p", BM_I420ToYv12);
    return true;
}();

// Prints, after the usual table, each kernel's time over its baseline's
// (medians when the run has repetitions).
class RatioReporter : public bench_support::TimesReporter {
  public:
    void PrintRatios() const {
        std::printf("\n%-40s %-28s %7s %s\n", "kernel", "baseline", "ratio", "goal");
        for (const SimdLevel level : Levels())
            for (const PixelFormat f : kAllFormats)
                for (const char* size : {"1080p", "4K"}) {
                    const std::string suffix = std::string(NameOf(f)) + "/" + size;
                    Print("Blend/" + suffix + "/" + frames::NameOf(level),
                          "CopyRectangle/" + suffix, 2.0);
                }
        for (const SimdLevel level : Levels())
            for (const PixelFormat f : kAllFormats)
                if (f != PixelFormat::Rgb32)
                    Print(std::string("ConvertToRgb32/") + NameOf(f) + "/1080p/" +
                              frames::NameOf(level),
                          "CopyRgb32Frame/1080p", 3.0);
        Print("I420ToYv12/1080p", "CopyI420Frame/1080p", 0.0);
    }

  private:
    void Print(const std::string& kernel, const std::string& baseline, double goal) const {
        const double k = TimeOf(kernel);
        const double b = TimeOf(baseline);
        if (k <= 0.0 || b <= 0.0) return;  // filtered out of this run
        const double ratio = k / b;
        if (goal > 0.0)
            std::printf("%-40s %-28s %7.2f <= %.0f%s\n", kernel.c_str(), baseline.c_str(), ratio,
                        goal, ratio <= goal ? "" : "  MISSED");
        else
            std::printf("%-40s %-28s %7.2f\n", kernel.c_str(), baseline.c_str(), ratio);
    }
};

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunAndPrintRatios<RatioReporter>(argc, argv);
}
