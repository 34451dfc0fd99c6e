// The subtitle model's costs, each beside a memchr newline scan of the same
// bytes in the same run: loading a 10 MB SubRip file (goal: 5 scans), releasing
// that document (goal: 1 scan), loading a 10 MB ASS file with the override tags
// real scripts use (goal: 10 scans); and evaluating one busy cue at a time.
// The loads are timed twice: on memory the load before gave back, and on fresh
// pages, as the first load of a process meets them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "generated_files.h"
#include "subtitles/evaluation.h"
#include "subtitles/ssa_parser.h"
#include "subtitles/subtitle_loader.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using bench_files::Clock;
using bench_files::kPhrases;
using bench_files::kTargetBytes;
using bench_files::Load;
using bench_files::SubRipFile;

// About 10 MB of ASS shaped like fan subtitles: most events are plain dialogue
// (now and then italics, a fade or a position), about one in seven a sign
// with a block of tags (position, fade, scale, \t, \be, rotations about an
// origin, borders, colours, now and then a move or a clip), a few karaoke lines
// with a tag per syllable, and rarely a drawing. About a third of the events
// use a tag beyond \i and \an, as in real scripts.
const std::string& TypicalAssFile() {
    static const std::string text = [] {
        std::string out =
            "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 1920\r\nPlayResY: 1080\r\n"
            "ScaledBorderAndShadow: yes\r\n\r\n[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, "
            "PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, "
            "StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
            "MarginL, MarginR, MarginV, Encoding\r\n"
            "Style: Default,Arial,54,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,"
            "0,0,1,2,1,2,96,96,54,1\r\n"
            "Style: Sign,Verdana,40,&H0000FFFF,&H000000FF,&H00000000,&H80000000,-1,0,0,0,90,100,"
            "0,0,1,2,1,8,20,20,20,1\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, "
            "MarginL, MarginR, MarginV, Effect, Text\r\n";
        out.reserve(kTargetBytes + 1024);
        std::mt19937 random(3);
        std::int64_t t = 1000;
        const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
        const auto number = [&](int low, int high) {
            return std::to_string(low + static_cast<int>(random() % (high - low + 1)));
        };
        while (out.size() < kTargetBytes) {
            const std::int64_t length = 800 + random() % 4000;
            const int kind = static_cast<int>(random() % 100);
            const bool sign = kind < 14;
            out += "Dialogue: 0," + Clock(t, '.', 2) + "," + Clock(t + length, '.', 2) +
                   (sign ? ",Sign,,0,0,0,," : ",Default,Speaker,0,0,0,,");
            std::string tags;
            if (sign) {
                if (chance(20)) {
                    tags += "\\move(" + number(100, 1800) + "," + number(50, 1000) + "," +
                            number(100, 1800) + "," + number(50, 1000) + ",0,500)";
                } else {
                    tags += "\\pos(" + number(100, 1800) + "," + number(50, 1000) + ")";
                }
                if (chance(60)) tags += "\\fad(" + number(0, 300) + "," + number(0, 300) + ")";
                if (chance(50)) tags += "\\fscx" + number(80, 120) + "\\fscy" + number(80, 120);
                if (chance(35)) tags += "\\be1";
                if (chance(25)) tags += "\\blur" + number(1, 4);
                if (chance(40)) tags += "\\bord" + number(0, 4) + "\\shad0";
                if (chance(30)) tags += "\\c&H" + number(100000, 999999) + "&\\3c&H202020&";
                if (chance(30)) {
                    tags += "\\org(" + number(0, 1920) + "," + number(0, 1080) + ")\\frz" +
                            number(-20, 20);
                    if (chance(50)) tags += "\\frx" + number(-30, 30) + "\\fry" + number(-30, 30);
                }
                if (chance(40)) {
                    tags += "\\t(0," + number(200, 800) + ",\\fscx" + number(100, 130) +
                            "\\alpha&H" + number(10, 99) + "&)";
                }
                if (chance(5)) tags += "\\clip(0,0," + number(500, 1920) + ",1080)";
            } else if (kind < 30) {
                // Dialogue with a tag or two.
                if (chance(50)) tags += "\\fad(150,150)";
                if (chance(30)) tags += "\\an8";
                if (chance(20)) tags += "\\pos(960," + number(60, 1040) + ")";
                if (chance(20)) tags += "\\be1";
                if (chance(10)) tags += "\\fs" + number(40, 70);
            }
            if (!tags.empty()) out += "{" + tags + "}";
            if (kind >= 30 && kind < 34) {
                // Karaoke: a syllable per tag, the line fading in.
                out += "{\\fad(100,100)}";
                for (const char* syllable : {"Ko", "no ", "mi", "chi ", "wa ", "do", "ko ", "e"})
                    out += "{\\k" + number(10, 60) + "}" + syllable;
            } else if (kind == 34) {
                out += "{\\p1}m 0 0 l 100 0 100 100 0 100{\\p0}";
            } else {
                const bool italic = kind >= 35 && kind < 44;
                if (italic) out += "{\\i1}";
                out += kPhrases[random() % 6];
                if (random() % 2) {
                    out += "\\N";
                    out += kPhrases[random() % 6];
                }
            }
            out += "\r\n";
            t += length + random() % 1500;
        }
        return out;
    }();
    return text;
}

void SetBytes(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_SrtNewlineScan(benchmark::State& state) { bench_files::NewlineScan(state, SubRipFile()); }
void BM_SrtLoad(benchmark::State& state) { Load(state, SubRipFile()); }

// Freeing the loaded document alone; loading it again is not timed.
void BM_SrtRelease(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<subtitles::Document>(
            std::move(*subtitles::LoadSubtitles(SubRipFile(), 0.0).document));
        state.ResumeTiming();
        doc.reset();
    }
    SetBytes(state, SubRipFile());
}

void BM_AssNewlineScan(benchmark::State& state) {
    bench_files::NewlineScan(state, TypicalAssFile());
}
void BM_AssLoad(benchmark::State& state) { Load(state, TypicalAssFile()); }

// The processor time this program has used: unlike the clock on the wall, it
// does not run on while other programs have the processor.
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Where a load's large blocks (the document's text, cues and runs) come from.
// Left to itself the C library decides by what was freed before, so that the
// same load measured in two orders could differ twofold; each timing says which.
enum class Memory {
    Reused,  // what the load before gave back: the load's own work
    Fresh,   // pages mapped afresh, each zeroed by the kernel on its first touch
};

void UseMemory(Memory memory) {
#if defined(__GLIBC__)
    if (memory == Memory::Fresh) {
        // Large blocks mapped when asked for and unmapped when freed, as the
        // Windows heap does with its large blocks too.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    } else {
        // From the heap, and kept there when freed (32 MiB is the most it takes).
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
#else
    (void)memory;
#endif
}

// Before a load on fresh pages: the free memory the heap still holds goes back
// to the system, so that no large block of the load is served from it.
void GiveBackFreeMemory(Memory memory) {
#if defined(__GLIBC__)
    if (memory == Memory::Fresh) malloc_trim(0);
#else
    (void)memory;
#endif
}

// A load and its scan timed in turns within each iteration, so that both
// meet the machine as it is at that moment; the fastest of each sets the ratio,
// which stays put on a busy machine where separate runs of the two drift apart.
void LoadOverScan(benchmark::State& state, const std::string& text, Memory memory) {
    UseMemory(memory);
    double fastestScan = std::numeric_limits<double>::infinity();
    double fastestLoad = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        // A few scans, so that one slow moment does not set the baseline.
        for (int i = 0; i < 3; ++i) {
            const double start = CpuSeconds();
            benchmark::DoNotOptimize(bench_files::CountLines(text));
            fastestScan = std::min(fastestScan, CpuSeconds() - start);
        }
        GiveBackFreeMemory(memory);
        const double start = CpuSeconds();
        const subtitles::LoadResult result = subtitles::LoadSubtitles(text, 0.0);
        benchmark::DoNotOptimize(result.document->cues.data());
        // The document is freed after the time is taken: releasing it is a figure of its own.
        const double load = CpuSeconds() - start;
        fastestLoad = std::min(fastestLoad, load);
        state.SetIterationTime(load);
    }
    state.counters["scan_ms"] = fastestScan * 1e3;
    state.counters["load_ms"] = fastestLoad * 1e3;
    state.counters["ratio"] = fastestLoad / fastestScan;
}

void BM_SrtLoadOverScan(benchmark::State& state) {
    LoadOverScan(state, SubRipFile(), Memory::Reused);
}
void BM_SrtLoadFreshOverScan(benchmark::State& state) {
    LoadOverScan(state, SubRipFile(), Memory::Fresh);
}
void BM_AssLoadOverScan(benchmark::State& state) {
    LoadOverScan(state, TypicalAssFile(), Memory::Reused);
}
void BM_AssLoadFreshOverScan(benchmark::State& state) {
    LoadOverScan(state, TypicalAssFile(), Memory::Fresh);
}

// One cue with five \t, a \move and four karaoke syllables, evaluated at a
// time inside all of them.
void BM_EvaluateCue(benchmark::State& state) {
    subtitles::Document doc;
    subtitles::ParseSubStationAlpha(
        "[Events]\nFormat: Start, End, Text\nDialogue: 0:00:00.00,0:00:05.00,"
        "{\\move(0,0,640,360)\\t(0,4000,\\fs80)\\t(0,4000,\\1c&H0000FF&\\3c&HFF0000&)"
        "\\t(0,4000,2,\\frz90\\fscx150)\\t(0,4000,\\bord5\\blur3)\\t(0,4000,\\alpha&H80&)}"
        "{\\k50}Ka{\\kf100}ra{\\ko80}o{\\k60}ke\n",
        doc);
    subtitles::EvaluatedCue out;
    std::int64_t t = 1000;
    for (auto _ : state) {
        subtitles::EvaluateCue(doc, 0, t, out);
        benchmark::DoNotOptimize(out.runs.data());
        t = t == 3000 ? 1000 : t + 1;
    }
}

BENCHMARK(BM_SrtNewlineScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrtLoad)->Unit(benchmark::kMillisecond);
// A fixed count: each iteration loads the file again untimed.
BENCHMARK(BM_SrtRelease)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SrtLoadOverScan)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_SrtLoadFreshOverScan)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_AssNewlineScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssLoadOverScan)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_AssLoadFreshOverScan)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_EvaluateCue);

// Prints, after the usual table, each figure over its baseline (medians when
// the run has repetitions).
class RatioReporter : public bench_support::TimesReporter {
  public:
    void PrintRatios() const {
        std::printf("\n%-16s %-20s %7s %s\n", "figure", "baseline", "ratio", "goal");
        Print("BM_SrtLoad", "BM_SrtNewlineScan", 5);
        PrintInTurns("BM_SrtLoad", "BM_SrtLoadOverScan", "memory reused", 5);
        PrintInTurns("BM_SrtLoad", "BM_SrtLoadFreshOverScan", "fresh pages", 0);
        Print("BM_SrtRelease", "BM_SrtNewlineScan", 1);
        Print("BM_AssLoad", "BM_AssNewlineScan", 10);
        PrintInTurns("BM_AssLoad", "BM_AssLoadOverScan", "memory reused", 10);
        PrintInTurns("BM_AssLoad", "BM_AssLoadFreshOverScan", "fresh pages", 0);
        if (const double ns = TimeOf("BM_EvaluateCue"); ns > 0) {
            std::printf("%-16s five \\t, a \\move and karaoke: %.0f ns\n", "BM_EvaluateCue", ns);
        }
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto ratio = run.counters.find("ratio");
            if (ratio != run.counters.end() && run.run_type == Run::RT_Iteration)
                ratios_[run.run_name.function_name] = ratio->second;
        }
        TimesReporter::ReportRuns(runs);
    }

  private:
    std::map<std::string, double> ratios_;

    // goal 0: a figure reported, with no goal of its own.
    void PrintInTurns(const char* figure, const std::string& benchmark, const char* memory,
                      double goal) const {
        const auto ratio = ratios_.find(benchmark);
        if (ratio == ratios_.end()) return;  // filtered out of this run
        std::printf("%-16s %-20s %7.2f ", figure, "its scan in turn", ratio->second);
        if (goal > 0) {
            std::printf("<= %.0f%s", goal, ratio->second <= goal ? "" : "  MISSED");
        } else {
            std::printf("    ");
        }
        std::printf("  (%s; fastest of each, timed in turns)\n", memory);
    }

    void Print(const std::string& figure, const std::string& baseline, double goal) const {
        const double f = TimeOf(figure);
        const double b = TimeOf(baseline);
        if (f <= 0.0 || b <= 0.0) return;  // filtered out of this run
        const double ratio = f / b;
        std::printf("%-16s %-20s %7.2f <= %.0f%s\n", figure.c_str(), baseline.c_str(), ratio, goal,
                    ratio <= goal ? "" : "  MISSED");
    }
};

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunAndPrintRatios<RatioReporter>(argc, argv);
}
