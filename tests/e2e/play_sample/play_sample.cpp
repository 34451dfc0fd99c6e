// Plays samples/sample.mp4 with samples/sample.ass in the program, as a user would:
// presses «Открыть», answers both dialogs, lets the clip play for about five seconds,
// writes a PNG of the main window and prints its path, then closes the program.
//   play_sample OUTPUT.png      (a Unix or a Windows path)
#include "e2e_driver.h"
#include "win/text.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr DWORD kStartMs = 30000;
constexpr DWORD kDialogMs = 20000;
constexpr ULONGLONG kPlayMs = 5000;

int Fail(const char* what) {
    std::fprintf(stderr, "play_sample: %s\n", what);
    return 1;
}

std::wstring SamplePath(const char* name) {
    return e2e::WindowsPath(std::string(SUBPLAYER_SAMPLES_DIR) + "/" + name);
}

// Dialogue text is white; the sample's test pattern has next to none.
size_t WhitePixelsInLowerHalf(const e2e::Image& image) {
    const RECT lower{0, image.height / 2, image.width, image.height};
    return e2e::CountIf(
        image,
        [](std::uint32_t p) {
            return e2e::Image::Red(p) >= 190 && e2e::Image::Green(p) >= 190 &&
                   e2e::Image::Blue(p) >= 190;
        },
        lower);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return Fail("usage: play_sample OUTPUT.png");
    const std::string outputArg = win::FromWide(argv[1]);
    const std::wstring output = e2e::WindowsPath(outputArg);

    e2e::AppProcess app;
    if (!app.Launch(e2e::WindowsPath(SUBPLAYER_EXE), SamplePath(""))) {
        return Fail("cannot start Subplayer.exe");
    }
    const HWND window = app.WaitForMainWindow(kStartMs);
    if (!window) return Fail("the main window did not appear");
    const HWND button = e2e::FindChild(window, L"Button", {});
    const HWND panel = e2e::FindChild(window, L"TPanel", {});
    if (!button || !panel) return Fail("no button or panel in the main window");

    e2e::PressButton(button);
    const HWND videoDialog = e2e::WaitForFileDialog(app.Id(), L"Выберите видео файл", kDialogMs);
    if (!videoDialog || !e2e::AcceptFileDialog(videoDialog, SamplePath("sample.mp4"))) {
        return Fail("could not answer the video dialog");
    }
    const HWND subtitleDialog =
        e2e::WaitForFileDialog(app.Id(), L"Выберите файл субтитров", kDialogMs);
    if (!subtitleDialog || !e2e::AcceptFileDialog(subtitleDialog, SamplePath("sample.ass"))) {
        return Fail("could not answer the subtitle dialog");
    }
    if (const auto box = e2e::WaitForMessageBox(app.Id(), 1500)) {
        std::fprintf(stderr, "play_sample: the program says: %s\n",
                     win::FromWide(box->text).c_str());
        return 1;
    }

    HWND video = nullptr;
    if (!e2e::WaitFor([&] { return (video = GetWindow(panel, GW_CHILD)) && e2e::IsShown(video); },
                      kStartMs)) {
        return Fail("no video window appeared in the panel");
    }
    // About five seconds in, the second dialogue cue (two lines) is on screen, with
    // the sign on its way and turning, and the karaoke line half lit.
    const ULONGLONG playing = GetTickCount64();
    e2e::WaitFor([&] { return GetTickCount64() - playing >= kPlayMs; }, kPlayMs + 1000, 100);
    e2e::WaitFor([&] { return WhitePixelsInLowerHalf(e2e::CaptureClient(panel)) > 150; }, 3000);

    const e2e::Image shot = e2e::CaptureWindow(window);
    if (!e2e::SavePng(shot, output)) return Fail("could not write the PNG");
    std::printf("%s\n", outputArg.c_str());
    std::fflush(stdout);

    e2e::RequestClose(window);
    const auto code = app.WaitForExit(15000);
    if (!code) return Fail("the program did not exit after closing its window");
    return *code == 0 ? 0 : Fail("the program exited with a non-zero code");
}
