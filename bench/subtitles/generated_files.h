// The large generated subtitle files the core's benchmarks load (real-looking
// cues of one or two lines, now and then italics or a colour), the load they
// time, and the baseline each load is measured against.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "subtitles/subtitle_loader.h"

namespace bench_files {

inline constexpr std::size_t kTargetBytes = 10 * 1024 * 1024;

inline const char* const kPhrases[] = {
    "I told you we should have left before the storm.",
    "Where were you last night?",
    "Это не то, о чём мы договаривались.",
    "Nobody knows, and nobody will, if you keep quiet.",
    "Посмотри на меня, когда я с тобой говорю!",
    "Fine. Let's go.",
};

inline std::string Clock(std::int64_t ms, char separator, int fractionDigits) {
    char buffer[32];
    const long long h = ms / 3600000;
    const long long m = ms / 60000 % 60;
    const long long s = ms / 1000 % 60;
    const long long f = ms % 1000;
    if (fractionDigits == 3) {
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld%c%03lld", h, m, s, separator, f);
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld%c%02lld", h, m, s, separator,
                      f / 10);
    }
    return buffer;
}

// A SubRip file of about kTargetBytes with CRLF line ends.
inline const std::string& SubRipFile() {
    static const std::string text = [] {
        std::string out;
        out.reserve(kTargetBytes + 1024);
        std::mt19937 random(1);
        std::int64_t t = 1000;
        for (int index = 1; out.size() < kTargetBytes; ++index) {
            const std::int64_t length = 800 + random() % 4000;
            out += std::to_string(index) + "\r\n" + Clock(t, ',', 3) + " --> " +
                   Clock(t + length, ',', 3) + "\r\n";
            const int style = static_cast<int>(random() % 8);
            if (style == 0) out += "<i>";
            if (style == 1) out += "<font color=\"#ffff00\">";
            out += kPhrases[random() % 6];
            if (random() % 2) {
                out += "\r\n- ";
                out += kPhrases[random() % 6];
            }
            if (style == 0) out += "</i>";
            if (style == 1) out += "</font>";
            out += "\r\n\r\n";
            t += length + random() % 1500;
        }
        return out;
    }();
    return text;
}

// Loading `text` as the program does, with the numbers of cues and of distinct
// run styles as counters. Freeing the document is left out of the time: the
// model benchmark times it on its own.
inline void Load(benchmark::State& state, const std::string& text) {
    std::size_t cues = 0;
    std::size_t styles = 0;
    for (auto _ : state) {
        subtitles::LoadResult result = subtitles::LoadSubtitles(std::string_view(text), 0.0);
        if (!result.ok()) {
            state.SkipWithError(result.message.c_str());
            return;
        }
        cues = result.document->cues.size();
        styles = result.document->styles.size();
        benchmark::DoNotOptimize(cues);
        state.PauseTiming();
        result = subtitles::LoadResult();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["cues"] = static_cast<double>(cues);
    state.counters["styles"] = static_cast<double>(styles);
}

// The number of line ends in `text`, found with memchr: the least any parser
// must do with the same bytes.
inline std::size_t CountLines(const std::string& text) {
    std::size_t lines = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        ++lines;
        p = static_cast<const char*>(lf) + 1;
    }
    return lines;
}

// Baseline: CountLines over `text`.
inline void NewlineScan(benchmark::State& state, const std::string& text) {
    for (auto _ : state) benchmark::DoNotOptimize(CountLines(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace bench_files
