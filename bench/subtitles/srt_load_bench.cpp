// Where the time of loading a large SubRip file goes: decoding, parsing and
// freeing the document, each beside a memchr newline scan of the same bytes,
// and a deep copy of the loaded document as the floor the allocations alone set.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "generated_files.h"
#include "subtitles/document.h"
#include "subtitles/srt_parser.h"
#include "subtitles/subtitle_loader.h"
#include "subtitles/text_decoding.h"

namespace {

using bench_files::SubRipFile;

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SubRipFile().size()));
}

void BM_NewlineScan(benchmark::State& state) { bench_files::NewlineScan(state, SubRipFile()); }

void BM_Load(benchmark::State& state) {
    for (auto _ : state) {
        const subtitles::LoadResult result = subtitles::LoadSubtitles(SubRipFile(), 0.0);
        if (!result.ok()) {
            state.SkipWithError(result.message.c_str());
            return;
        }
        benchmark::DoNotOptimize(result.document->cues.data());
    }
    SetBytes(state);
}

void BM_Decode(benchmark::State& state) {
    std::string storage;
    for (auto _ : state) {
        const subtitles::DecodedText decoded = subtitles::DecodeText(SubRipFile(), storage);
        benchmark::DoNotOptimize(decoded.text.data());
    }
    SetBytes(state);
}

// Parsing alone; the document is freed outside the timed part.
void BM_Parse(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = std::make_unique<subtitles::Document>();
        subtitles::ParseSubRip(SubRipFile(), *doc);
        benchmark::DoNotOptimize(doc->cues.data());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    SetBytes(state);
}

const subtitles::Document& Loaded() {
    static const subtitles::Document doc = *subtitles::LoadSubtitles(SubRipFile(), 0.0).document;
    return doc;
}

// Freeing a loaded document alone.
void BM_Free(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<subtitles::Document>(Loaded());
        state.ResumeTiming();
        doc.reset();
    }
    SetBytes(state);
}

// The heap blocks a document holds: its flat arrays, the table of font names,
// and the names too long to live inside their string (a file of many faces
// adds the table's index too, not counted).
std::size_t HeapBlocks(const subtitles::Document& doc) {
    const std::size_t shortName = std::u16string().capacity();
    std::size_t blocks = !doc.cues.empty() + !doc.text.empty() + !doc.runs.empty() +
                         !doc.styles.empty() + !doc.issues.empty() + 1;
    for (std::uint32_t i = 0; i < doc.fontNames.size(); ++i)
        blocks += doc.fontNames[i].size() > shortName;
    return blocks;
}

// The floor of this data model: the same blocks allocated with exact sizes and
// freed again, with no parsing at all.
void BM_CopyAndFree(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = std::make_unique<subtitles::Document>(Loaded());
        benchmark::DoNotOptimize(doc->cues.data());
        doc.reset();
    }
    SetBytes(state);
    state.counters["cues"] = static_cast<double>(Loaded().cues.size());
    state.counters["blocks"] = static_cast<double>(HeapBlocks(Loaded()));
}

BENCHMARK(BM_NewlineScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
// A fixed count: each iteration copies the document again untimed.
BENCHMARK(BM_Free)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_CopyAndFree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
