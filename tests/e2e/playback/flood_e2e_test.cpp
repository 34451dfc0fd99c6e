// Subtitle files built to overwhelm the drawing: a hundred thousand cues due at once,
// one cue of a hundred thousand characters. The picture keeps moving, the program
// closes at once, its memory stays bounded. The figures are printed for the record.
#include <gtest/gtest.h>

#include "program_session.h"

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kPlayMs = 20000;
constexpr int kWatchMs = 4000;

std::wstring SamplePath(const char* name) {
    return e2e::WindowsPath(std::string(SUBPLAYER_SAMPLES_DIR) + "/" + name);
}

std::wstring WriteWork(const char* name, const std::string& bytes) {
    const std::filesystem::path dir(e2e::WindowsPath(E2E_WORK_DIR));
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path.wstring();
}

// `count` cues, all shown from 0 to 30 s.
std::string Crowd(int count) {
    std::string file;
    file.reserve(static_cast<size_t>(count) * 56);
    for (int i = 1; i <= count; ++i) {
        file += std::to_string(i) + "\r\n00:00:00,000 --> 00:00:30,000\r\nСтрока " +
                std::to_string(i) + "\r\n\r\n";
    }
    return file;
}

// One cue, 0 to 30 s, of about 100,000 characters of words.
std::string LongCue() {
    std::string text;
    while (text.size() < 200000) text += "слово ";  // two bytes a letter
    return "1\r\n00:00:00,000 --> 00:00:30,000\r\n" + text + "\r\n";
}

bool IsTextPixel(std::uint32_t p) {
    return std::min({e2e::Image::Red(p), e2e::Image::Green(p), e2e::Image::Blue(p)}) >= 190;
}

struct Watched {
    std::vector<double> gapsMs;  // between changes of the picture
    size_t peakBytes = 0;
    size_t mostTextPixels = 0;
    e2e::Image withMostText;
};

// Captures the picture for `ms` and notes when it changes and the process's memory.
Watched Watch(const e2e::AppProcess& process, HWND picture, int ms) {
    Watched watched;
    e2e::Image last = e2e::CaptureClient(picture);
    auto lastChange = Clock::now();
    const auto until = lastChange + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        Sleep(5);
        e2e::Image now = e2e::CaptureClient(picture);
        watched.peakBytes = std::max(watched.peakBytes, e2e::PagefileBytes(process.Handle()));
        if (const size_t text = e2e::CountIf(now, IsTextPixel); text > watched.mostTextPixels) {
            watched.mostTextPixels = text;
            watched.withMostText = now;
        }
        if (e2e::CountDifferent(last, now, 16) > 50) {
            const auto at = Clock::now();
            watched.gapsMs.push_back(
                std::chrono::duration<double, std::milli>(at - lastChange).count());
            lastChange = at;
            last = std::move(now);
        }
    }
    // The time since the last change counts as a gap too: a frozen picture is one long gap.
    watched.gapsMs.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - lastChange).count());
    return watched;
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1))];
}

struct Figures {
    size_t changes = 0;
    double medianGapMs = 0;
    double longestGapMs = 0;
    double exitMs = 0;
    size_t peakMiB = 0;
    size_t mostTextPixels = 0;
    DWORD exitCode = 1;
};

// Plays the sample with `subtitles`, watches the picture, then closes the window. The
// picture with the most text goes to `screenshot` in the work folder, to be looked at.
Figures PlayAndClose(const std::wstring& subtitles, const char* screenshot) {
    Figures figures;
    e2e::ProgramSession app;
    app.Start();
    if (!app.window) return figures;
    const RECT frame = e2e::WindowRectOnScreen(app.window);
    SetWindowPos(app.window, HWND_TOPMOST,
                 GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left) - 16,
                 GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top) - 16, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE);
    const e2e::OpenResult opened = app.Open(SamplePath("sample.mp4"), subtitles);
    EXPECT_TRUE(opened.subtitleDialogSeen);
    const HWND picture = app.WaitForVideoWindow(kPlayMs);
    EXPECT_NE(picture, nullptr) << "no picture";
    if (!picture) return figures;
    // Playing: the first change of the picture.
    const e2e::Image first = e2e::CaptureClient(picture);
    EXPECT_TRUE(e2e::WaitFor(
        [&] { return e2e::CountDifferent(first, e2e::CaptureClient(picture), 16) > 50; }, kPlayMs))
        << "the picture never moved";
    const Watched watched = Watch(app.process, picture, kWatchMs);
    figures.changes = watched.gapsMs.size() - 1;
    figures.medianGapMs = Percentile(watched.gapsMs, 0.5);
    figures.longestGapMs = Percentile(watched.gapsMs, 1.0);
    figures.peakMiB = watched.peakBytes >> 20;
    figures.mostTextPixels = watched.mostTextPixels;
    if (!watched.withMostText.Empty()) {
        e2e::SavePng(
            watched.withMostText,
            (std::filesystem::path(e2e::WindowsPath(E2E_WORK_DIR)) / screenshot).wstring());
    }

    const auto closing = Clock::now();
    e2e::RequestClose(app.window);
    const std::optional<DWORD> code = app.process.WaitForExit(e2e::kExitMs);
    figures.exitMs = std::chrono::duration<double, std::milli>(Clock::now() - closing).count();
    EXPECT_TRUE(code.has_value()) << "still running after WM_CLOSE";
    figures.exitCode = code.value_or(1);
    return figures;
}

void Print(const char* name, const Figures& f) {
    std::printf(
        "[ figures  ] %s: %zu picture changes in %d ms, median gap %.0f ms, longest %.0f ms; "
        "peak pagefile %zu MiB; exit after %.0f ms\n",
        name, f.changes, kWatchMs, f.medianGapMs, f.longestGapMs, f.peakMiB, f.exitMs);
}

// The sample's own subtitles are the baseline of the same run: the capture and the
// machine set how often a change can be seen, not the program alone.
TEST(Flood, HundredThousandCuesDueAtOnceKeepThePictureMovingAndCloseAtOnce) {
    const Figures plain = PlayAndClose(SamplePath("sample.srt"), "sample.png");
    Print("sample.srt", plain);
    const Figures flood = PlayAndClose(WriteWork("crowd.srt", Crowd(100000)), "crowd.png");
    Print("100000 cues due at once", flood);

    EXPECT_EQ(plain.exitCode, 0u);
    EXPECT_EQ(flood.exitCode, 0u);
    // Many lines' worth of near-white text: one line of it has a hundred or so.
    EXPECT_GT(flood.mostTextPixels, 600u) << "the cues that fit are drawn";
    // Moving: changes at least half as often as with the sample's own subtitles, and
    // never a stall of half a second beyond the baseline's longest.
    EXPECT_GE(flood.changes * 2, plain.changes);
    EXPECT_LT(flood.longestGapMs, plain.longestGapMs + 500);
    EXPECT_LT(flood.exitMs, plain.exitMs + 2000) << "closing waited on drawing";
    EXPECT_LT(flood.peakMiB, plain.peakMiB + 512) << "memory grew with the crowd";
}

TEST(Flood, ACueLongerThanThePictureIsDrawnClipped) {
    const Figures figures = PlayAndClose(WriteWork("long-cue.srt", LongCue()), "long-cue.png");
    Print("one cue of 100000 characters", figures);
    EXPECT_EQ(figures.exitCode, 0u);
    // The sample's moving pattern has no white of its own: this is the cue.
    EXPECT_GT(figures.mostTextPixels, 1000u) << "the long cue is not drawn";
    EXPECT_GT(figures.changes, 10u) << "the picture does not move";
}

}  // namespace
