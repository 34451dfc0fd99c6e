// Detecting and decoding a 1 MB SubRip file in each Windows code page, beside a
// memchr newline scan of the same bytes in the same iteration; the "ratio"
// counter is decoding time over scan time (goal: 5 or less). The files repeat
// the tests' dialogue samples, encoded by iconv.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogue_samples.h"
#include "generated_files.h"
#include "subtitles/code_page_table.h"
#include "subtitles/text_decoding.h"

namespace {

using subtitles::test_support::DialogueSample;
using subtitles::test_support::DialogueSubRip;
using subtitles::test_support::kDialogueSamples;

constexpr std::size_t kFileBytes = 1 << 20;

std::string Encode(std::string_view utf8, subtitles::TextEncoding page) {
    const std::string name = "CP" + std::to_string(subtitles::CodePageNumber(page));
    const iconv_t handle = iconv_open(name.c_str(), "UTF-8");
    std::string out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    iconv(handle, &in, &inLeft, &outPtr, &outLeft);
    iconv(handle, nullptr, nullptr, &outPtr, &outLeft);
    iconv_close(handle);
    out.resize(out.size() - outLeft);
    return out;
}

// About 1 MB of numbered cues, each the sample's text.
std::string File(const DialogueSample& sample) {
    const std::string cue = DialogueSubRip(sample.text);
    const std::string oneCue = Encode(cue, sample.encoding);
    std::string out;
    while (out.size() < kFileBytes) out += oneCue;
    return out;
}

void BM_DetectAndDecode(benchmark::State& state, const DialogueSample* sample) {
    const std::string file = File(*sample);
    std::string storage;
    // The page tables are built once per process; that is not what is measured.
    subtitles::DecodeText(file, storage);
    using Clock = std::chrono::steady_clock;
    double scan = 0;
    double decode = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(bench_files::CountLines(file));
        const auto t1 = Clock::now();
        const subtitles::DecodedText decoded = subtitles::DecodeText(file, storage);
        benchmark::DoNotOptimize(decoded.text.data());
        const auto t2 = Clock::now();
        scan += std::chrono::duration<double>(t1 - t0).count();
        decode += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
        if (decoded.encoding != sample->encoding) {
            state.SkipWithError("detected another code page");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["ratio"] = scan > 0 ? decode / scan : 0;
}

// The first file of each page opened in a process also builds its table.
void BM_TableBuild(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto page :
             {subtitles::TextEncoding::Windows932, subtitles::TextEncoding::Windows936,
              subtitles::TextEncoding::Windows949, subtitles::TextEncoding::Windows950}) {
            subtitles::CodePageTable table(page);
            benchmark::DoNotOptimize(&table);
        }
    }
}

const bool kRegistered = [] {
    for (const DialogueSample& sample : kDialogueSamples) {
        const std::string name = std::string("BM_DetectAndDecode/") +
                                 subtitles::EncodingName(sample.encoding) + "/" + sample.language;
        benchmark::RegisterBenchmark(name.c_str(), BM_DetectAndDecode, &sample)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("BM_TableBuild/four double-byte pages", BM_TableBuild)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
