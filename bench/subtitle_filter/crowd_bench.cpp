// The subtitle track's cost per frame when a crowd of cues is due, against an
// ordinary moment of a file, both drawn anew on every frame: two new cues a frame
// (the baseline) and 100,000 positioned cues due at once, one leaving every frame. Prints
// the mean and the slowest frame of each, the ratio of the means, and the budget
// a 25 fps picture gives the subtitles.
//
//   subtitle_filter_crowd_bench [frames]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "win/program_path.h"
#include "subtitle_filter/subtitle_track.h"

namespace {

std::wstring Write(const wchar_t* name, const std::string& bytes) {
    const std::wstring path = win::ProgramFolder() + name;
    std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

std::string Time(long long ms) {
    char out[32];
    std::snprintf(out, sizeof(out), "0:%02lld:%02lld.%02lld", ms / 60000, ms / 1000 % 60,
                  ms % 1000 / 10);
    return out;
}

std::string Script(const std::string& events) {
    return "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n\n[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, Alignment\n"
           "Style: Default,Arial,54,&H00FFFFFF,2\n\n[Events]\n"
           "Format: Layer, Start, End, Style, Text\n" +
           events;
}

// Two cues a frame, each pair shown for one frame: redrawn every frame.
std::string Ordinary(int frames) {
    std::string events;
    for (int f = 0; f < frames; ++f) {
        for (const char* line : {"Первая строка ", "Вторая строка "}) {
            events += "Dialogue: 0," + Time(f * 40ll) + "," + Time((f + 1) * 40ll) + ",Default," +
                      line + std::to_string(f) + "\n";
        }
    }
    return Script(events);
}

// 100,000 cues at their own places, all due from the start; the first due leaves at
// every frame, so the cues drawn change every frame and the picture is drawn anew.
std::string Crowd() {
    std::string events;
    events.reserve(100000 * 80);
    for (int i = 0; i < 100000; ++i) {
        const int x = 100 + (i * 37) % 1700;
        const int y = 60 + (i * 53) % 960;
        events += "Dialogue: 0,0:00:00.00," + Time((i + 1) * 40ll) + ",Default,{\\pos(" +
                  std::to_string(x) + "," + std::to_string(y) + ")}Строка " + std::to_string(i) +
                  "\n";
    }
    return Script(events);
}

struct Result {
    double meanMs = 0;
    double slowestMs = 0;
    double loadMs = 0;
};

Result Run(const std::wstring& path, int frames) {
    Result result;
    subtitle_filter::SubtitleTrack track;
    auto began = std::chrono::steady_clock::now();
    track.Load(path.c_str(), 25);
    track.SetFrameRate(25);
    result.loadMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    double total = 0;
    for (int frame = 0; frame < frames; ++frame) {
        began = std::chrono::steady_clock::now();
        track.PictureAt(frame * 40ll, 640, 360);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                .count();
        total += ms;
        result.slowestMs = std::max(result.slowestMs, ms);
    }
    result.meanMs = total / frames;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 250;
    const std::wstring ordinary = Write(L"crowd_bench_ordinary.ass", Ordinary(frames));
    const std::wstring crowd = Write(L"crowd_bench_crowd.ass", Crowd());
    const Result base = Run(ordinary, frames);
    const Result many = Run(crowd, frames);
    std::printf("%-34s %10s %10s %10s\n", "640x360, redrawn every frame", "load ms", "mean ms",
                "slowest ms");
    std::printf("%-34s %10.1f %10.2f %10.2f\n", "two new cues a frame (baseline)", base.loadMs,
                base.meanMs, base.slowestMs);
    std::printf("%-34s %10.1f %10.2f %10.2f\n", "100000 cues due, one leaving a frame", many.loadMs,
                many.meanMs, many.slowestMs);
    std::printf("ratio of the means %.2f; the budget at 25 fps is %.0f ms a frame\n",
                many.meanMs / base.meanMs, 40.0 * subtitles::DrawBudget::kShare);
    return 0;
}
