// Parse throughput of large SubRip and ASS files, each beside a memchr newline
// scan of the same bytes, and the active-set lookup beside a scan of every cue.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "generated_files.h"
#include "subtitles/ssa_parser.h"
#include "subtitles/subtitle_loader.h"
#include "subtitles/timeline.h"

namespace {

using bench_files::Clock;
using bench_files::kPhrases;
using bench_files::kTargetBytes;
using bench_files::Load;
using bench_files::NewlineScan;
using bench_files::SubRipFile;

// Built on the first call and kept for the life of the process, so the scan, load and parse
// benchmarks all read the same bytes.
const std::string& AssFile() {
    static const std::string text = [] {
        std::string out =
            "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 1920\r\nPlayResY: 1080\r\n\r\n"
            "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
            "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
            "Spacing, "
            "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
            "Encoding\r\n"
            "Style: "
            "Default,Arial,54,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,"
            "1,2,96,96,54,1\r\n"
            "Style: "
            "Sign,Verdana,40,&H0000FFFF,&H000000FF,&H00000000,&H80000000,-1,0,0,0,100,100,0,0,1,2,"
            "1,8,20,20,20,1\r\n"
            "\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
            "Effect, Text\r\n";
        // The loop stops only once the size has passed the target, so the last event overshoots
        // it; the spare 1024 bytes hold that event without a reallocation.
        out.reserve(kTargetBytes + 1024);
        // The seed is fixed and every choice below draws from this one generator, so adding,
        // removing or reordering a draw changes all the events after it.
        std::mt19937 random(2);
        std::int64_t t = 1000;
        while (out.size() < kTargetBytes) {
            const std::int64_t length = 800 + random() % 4000;
            const bool sign = random() % 10 == 0;
            // Two fraction digits make Clock write hundredths and drop the last millisecond digit:
            // 1234 ms becomes 0:00:01.23.
            out += "Dialogue: 0," + Clock(t, '.', 2) + "," + Clock(t + length, '.', 2) +
                   (sign ? ",Sign,,0,0,0,,{\\an8\\fad(200,200)}" : ",Default,Speaker,0,0,0,,");
            // Two events in eight get a tag block, with no closing tag because an override lasts
            // to the end of its event. A sign may get one too, after its own block.
            const int style = static_cast<int>(random() % 8);
            if (style == 0) out += "{\\i1}";
            if (style == 1) out += "{\\c&H00FFFF&\\b1}";
            out += kPhrases[random() % 6];
            if (random() % 2) {
                out += "\\N";
                out += kPhrases[random() % 6];
            }
            out += "\r\n";
            // The next event starts 0 to 1499 ms after this one ends, so events are in time order
            // and never overlap.
            t += length + random() % 1500;
        }
        return out;
    }();
    return text;
}

// The file is an argument, so if this is its first use it is generated before the timed loop
// starts.
void BM_SrtNewlineScan(benchmark::State& state) { NewlineScan(state, SubRipFile()); }
void BM_SrtLoad(benchmark::State& state) { Load(state, SubRipFile()); }
void BM_AssNewlineScan(benchmark::State& state) { NewlineScan(state, AssFile()); }
void BM_AssLoad(benchmark::State& state) { Load(state, AssFile()); }

// The parser alone, without decoding and the timeline.
void BM_AssParse(benchmark::State& state) {
    const std::string& text = AssFile();
    for (auto _ : state) {
        // A new document for each iteration keeps cues from piling up. It is destroyed inside the
        // loop, so its release counts here, whereas Load pauses the clock for that.
        subtitles::Document doc;
        subtitles::ParseSubStationAlpha(text, doc);
        benchmark::DoNotOptimize(doc.cues.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_SrtNewlineScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrtLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssNewlineScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssParse)->Unit(benchmark::kMillisecond);

// ~100k cues as a film's worth of dialogue, with some long ones (signs) across many.
const std::vector<subtitles::Cue>& ManyCues() {
    static const std::vector<subtitles::Cue> cues = [] {
        std::vector<subtitles::Cue> out;
        std::mt19937 random(3);
        std::int64_t t = 0;
        for (int i = 0; i < 100000; ++i) {
            subtitles::Cue cue;
            cue.startMs = t;
            // A cue lasts 800 to 4799 ms, and about one in fifty lasts a minute longer.
            cue.endMs = t + 800 + random() % 4000 + (random() % 50 == 0 ? 60000 : 0);
            out.push_back(cue);
            // Starts never go backwards but may repeat. The average step is about 1.25 s against
            // an average length of about 4 s, so roughly three cues are active at once.
            t += random() % 2500;
        }
        return out;
    }();
    return cues;
}

std::vector<std::int64_t> QueryTimes() {
    const std::vector<subtitles::Cue>& cues = ManyCues();
    std::mt19937 random(4);
    std::vector<std::int64_t> times(4096);
    // Times fall from 0 up to, but not including, the end of the last cue, which must be above
    // zero for the remainder to be defined. They are unsorted, so successive lookups jump about
    // the timeline.
    for (std::int64_t& t : times)
        t = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(cues.back().endMs));
    return times;
}

void BM_ActiveAtTimeline(benchmark::State& state) {
    // Built before the loop, so only the lookups are timed.
    const subtitles::Timeline timeline(ManyCues());
    const std::vector<std::int64_t> times = QueryTimes();
    std::vector<std::size_t> active;
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index, 4096 going back to 0, and works only while QueryTimes returns
        // exactly 4096 entries.
        timeline.ActiveAt(times[i++ & 4095], active);
        benchmark::DoNotOptimize(active.data());
    }
}

// Baseline: checking every cue.
void BM_ActiveAtScanAll(benchmark::State& state) {
    const std::vector<subtitles::Cue>& cues = ManyCues();
    const std::vector<std::int64_t> times = QueryTimes();
    std::vector<std::size_t> active;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::int64_t t = times[i++ & 4095];
        // Clearing keeps the capacity, so later queries seldom allocate.
        active.clear();
        for (std::size_t k = 0; k < cues.size(); ++k) {
            // The start is inclusive and the end exclusive: a cue from 1000 to 2000 is active at
            // 1999 but not at 2000.
            if (cues[k].startMs <= t && t < cues[k].endMs) active.push_back(k);
        }
        benchmark::DoNotOptimize(active.data());
    }
}

BENCHMARK(BM_ActiveAtTimeline);
// The lookup above reports in the default nanoseconds, so convert before comparing the two.
BENCHMARK(BM_ActiveAtScanAll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
