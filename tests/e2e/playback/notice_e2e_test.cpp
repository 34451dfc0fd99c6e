// A subtitle file the program cannot use: the video plays on, no box comes up, and
// the built-in filter writes a short notice into the picture for about five seconds.
#include <gtest/gtest.h>

#include "program_session.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// This limits both the wait for the video window and the watch that must see the notice come and
// go.
constexpr DWORD kPlayMs = 15000;

std::filesystem::path WorkFile(const char* name) {
    const std::filesystem::path dir(e2e::WindowsPath(E2E_WORK_DIR));
    std::filesystem::create_directories(dir);
    return dir / name;
}

// The temporary stream is destroyed at the end of its statement, so the bytes are flushed and the
// file is closed before the path is returned. The rows that reopen or delete the file depend on
// that.
std::wstring Write(const char* name, const std::string& bytes) {
    const std::filesystem::path path = WorkFile(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path.wstring();
}

constexpr char kCue[] = "1\r\n00:00:01,000 --> 00:00:02,000\r\nТекст\r\n";

// The clip's segments are solid colours with no white: white is the notice.
bool IsTextPixel(std::uint32_t p) {
    // Taking the smallest channel demands that all three be bright: pure yellow (255, 255, 0)
    // gives 0 and does not count.
    return std::min({e2e::Image::Red(p), e2e::Image::Green(p), e2e::Image::Blue(p)}) >= 190;
}
constexpr size_t kTextPixels = 150;

// The clip's colour fills the corner: the picture is the video's, not the empty panel.
constexpr std::uint32_t kSegmentColours[] = {E2E_SEGMENT_COLOURS};
// Matches one pixel near the top left corner against the segment colours, within 48 per channel: a
// channel of 200 accepts 152 to 248. The size check keeps that pixel inside the image.
bool ShowsTheClip(const e2e::Image& image) {
    if (image.width < 8 || image.height < 8) return false;
    const std::uint32_t p = image.At(2, 2);
    return std::any_of(
        std::begin(kSegmentColours), std::end(kSegmentColours), [&](std::uint32_t c) {
            return std::abs(e2e::Image::Red(p) - static_cast<int>((c >> 16) & 0xFF)) <= 48 &&
                   std::abs(e2e::Image::Green(p) - static_cast<int>((c >> 8) & 0xFF)) <= 48 &&
                   std::abs(e2e::Image::Blue(p) - static_cast<int>(c & 0xFF)) <= 48;
        });
}

// What the test holds while the program opens the file, released at the end.
struct Held {
    // CreateFileW returns this same value on failure, so the destructor closes only a handle that
    // was really opened.
    HANDLE file = INVALID_HANDLE_VALUE;
    ~Held() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

struct NoticeRow {
    const char* name;
    // Prepares the file and returns its path. A handle that must outlive the call goes into
    // `held`, which belongs to the test.
    std::wstring (*make)(Held& held);
};
void PrintTo(const NoticeRow& row, std::ostream* out) { *out << row.name; }

const NoticeRow kRows[] = {
    {"too_big",
     [](Held&) {
         const std::wstring path = Write("big.srt", kCue);
         const HANDLE file =
             CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         // Moving the pointer past the end and setting the end there stretches the file to 65 MiB
         // (68,157,440 bytes) without writing them; the valid cue stays at the start. The handle
         // shares nothing, so it must be closed before the program opens the file.
         LARGE_INTEGER size{};
         size.QuadPart = 65ll * 1024 * 1024;
         SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
         SetEndOfFile(file);
         CloseHandle(file);
         return path;
     }},
    {"locked_by_another_program",
     [](Held& held) {
         const std::wstring path = Write("locked.srt", kCue);
         // Share mode 0 makes any other open of the file fail for as long as this handle lives.
         held.file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         return path;
     }},
    {"gone_after_the_dialog",
     [](Held&) {
         const std::wstring path = Write("gone.srt", kCue);
         DeleteFileW(path.c_str());
         return path;
     }},
    {"not_subtitles",
     [](Held&) { return Write("binary.srt", std::string("\x01\x02\x00\xff garbage", 12)); }},
    {"nothing_to_show", [](Held&) { return Write("empty.vtt", "WEBVTT\r\n\r\n"); }},
};

class UnusableSubtitles : public ::testing::TestWithParam<NoticeRow> {};

TEST_P(UnusableSubtitles, GiveANoticeInThePictureForAboutFiveSeconds) {
    // Declared before `app`, so it is destroyed after it: a locked file stays locked for the
    // program's whole run.
    Held held;
    const std::wstring subtitles = GetParam().make(held);
    e2e::ProgramSession app;
    ASSERT_NO_FATAL_FAILURE(app.Start());
    const RECT frame = e2e::WindowRectOnScreen(app.window);
    SetWindowPos(app.window, HWND_TOPMOST,
                 GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left) - 16,
                 GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top) - 16, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE);
    const e2e::OpenResult opened =
        app.Open(e2e::WindowsPath(std::string(E2E_MEDIA_DIR) + "/segments.mp4"), subtitles);
    ASSERT_TRUE(opened.subtitleDialogSeen);
    const HWND picture = app.WaitForVideoWindow(kPlayMs);
    ASSERT_NE(picture, nullptr) << "no picture";

    // The notice comes with the first frames and goes about five seconds later,
    // while the clip plays on (its colour changes every second).
    e2e::Image notice;
    // A default time point means "not seen yet", both in the polling below and in the assertions
    // after it.
    Clock::time_point shown{};
    Clock::time_point gone{};
    size_t colours = 0;
    std::uint32_t lastColour = 0;
    e2e::WaitFor(
        [&] {
            const e2e::Image image = e2e::CaptureClient(picture);
            // A capture without the clip's colour is skipped entirely, so an empty panel can't
            // pass for the notice having gone.
            if (!ShowsTheClip(image)) return false;
            const std::uint32_t colour = image.At(2, 2);
            // Counts changes, not distinct colours: a colour that returns later counts again.
            if (colour != lastColour) {
                ++colours;
                lastColour = colour;
            }
            const bool text = e2e::CountIf(image, IsTextPixel) > kTextPixels;
            if (text && shown == Clock::time_point{}) {
                shown = Clock::now();
                notice = image;
            }
            // Lack of text counts only once the notice has been seen; the frames before it don't
            // end the wait.
            if (!text && shown != Clock::time_point{}) gone = Clock::now();
            return gone != Clock::time_point{};
        },
        kPlayMs, 20);
    // The wait's own result is ignored, because these two checks tell a notice that never came
    // from one that never went.
    ASSERT_NE(shown, Clock::time_point{}) << "no notice in the picture";
    ASSERT_NE(gone, Clock::time_point{}) << "the notice stays";
    const double seconds = std::chrono::duration<double>(gone - shown).count();
    std::printf("[ figures  ] %s: notice shown for %.2f s\n", GetParam().name, seconds);
    EXPECT_GT(seconds, 4.0);
    EXPECT_LT(seconds, 6.5);
    EXPECT_GE(colours, 5u) << "the clip did not play on";
    e2e::SavePng(notice, WorkFile((std::string(GetParam().name) + ".png").c_str()).wstring());

    EXPECT_FALSE(e2e::WaitForMessageBox(app.process.Id(), 500).has_value());
    e2e::RequestClose(app.window);
    const auto code = app.process.WaitForExit(e2e::kExitMs);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, UnusableSubtitles, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
