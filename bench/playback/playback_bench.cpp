// Playback benchmark: the time from confirming the subtitle dialog to the first frame
// on screen, for the Open command's graph and for the same graph without the subtitle
// filter (source straight to the renderers), same file, alternating, in one run.
//   playback_bench [runs] [video subtitles]
// Prints the median of each and their ratio; exits non-zero if a run failed.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "playback/media_platform.h"
#include "playback/open_command.h"
#include "playback/playback_session.h"
#include "win/unique_handle.h"

using Clock = std::chrono::steady_clock;
using Microsoft::WRL::ComPtr;

namespace {

// The panel has the size of Panel1 in the form's description. Every capture uses these two
// constants, which lets ShowsPicture compare two captures index by index.
constexpr int kPanelWidth = 416;
constexpr int kPanelHeight = 305;
constexpr auto kFrameTimeout = std::chrono::seconds(20);

// Handles what is queued and returns at once when nothing is left, so the polling loops keep the
// windows alive without blocking.
void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The panel's pixels as on screen.
std::vector<unsigned> Capture(HWND panel) {
    POINT origin{0, 0};
    ClientToScreen(panel, &origin);
    // Reads the screen at the panel's position, not the panel's own surface, so the video window
    // inside it is seen. Another window lying over the panel would be captured too.
    const win::UniqueWindowDc screen = win::GetWindowDc(nullptr);
    const win::UniqueHdc memory(CreateCompatibleDC(screen.get()));
    const win::UniqueHbitmap bitmap(
        CreateCompatibleBitmap(screen.get(), kPanelWidth, kPanelHeight));
    {
        // The selection ends with this block because GetDIBits below needs a bitmap that is not
        // selected into a device context.
        const win::UniqueSelection selected = win::Select(memory.get(), bitmap.get());
        BitBlt(memory.get(), 0, 0, kPanelWidth, kPanelHeight, screen.get(), origin.x, origin.y,
               SRCCOPY);
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kPanelWidth;
    // A negative height asks for rows from the top down. At 32 bits a pixel the rows need no
    // padding, so the vector's 416 x 305 elements hold the picture exactly.
    info.bmiHeader.biHeight = -kPanelHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<unsigned> pixels(static_cast<size_t>(kPanelWidth) * kPanelHeight);
    GetDIBits(memory.get(), bitmap.get(), 0, kPanelHeight, pixels.data(), &info, DIB_RGB_COLORS);
    return pixels;
}

// A picture, not the video window's plain fill: a tenth of the panel differs from the
// empty panel, in many colours (coarsely counted).
bool ShowsPicture(const std::vector<unsigned>& now, const std::vector<unsigned>& empty) {
    size_t changed = 0;
    std::vector<bool> seen(512);
    size_t colours = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        // The top byte carries no colour and is masked off on both sides before comparing.
        const unsigned p = now[i] & 0xFFFFFF;
        if (p == (empty[i] & 0xFFFFFF)) continue;
        ++changed;
        // Keeps the top three bits of each channel as a nine-bit index, 0 to 511, which fits the
        // 512 entries of seen. For 0xFF8040 the parts are 7, 4 and 2, giving 448 + 32 + 2 = 482.
        const unsigned coarse = ((p >> 21) & 7) << 6 | ((p >> 13) & 7) << 3 | ((p >> 5) & 7);
        if (!seen[coarse]) {
            seen[coarse] = true;
            ++colours;
        }
    }
    // Both tests are needed: a plain fill changes every pixel but adds a single colour. With
    // 126880 pixels, more than 12688 must differ.
    return changed > now.size() / 10 && colours >= 8;
}

// Waits, pumping messages, for the first picture in the panel.
bool WaitForFirstFrame(HWND panel, const std::vector<unsigned>& empty) {
    // Each pass captures the whole panel and then sleeps, so a frame is noticed up to one pass
    // late. Both variants are measured through this same loop and carry the same kind of delay.
    const auto deadline = Clock::now() + kFrameTimeout;
    while (Clock::now() < deadline) {
        Pump();
        if (ShowsPicture(Capture(panel), empty)) return true;
        Sleep(1);
    }
    return false;
}

// Confirms the video, then the subtitles; the subtitle confirmation starts the clock.
class TimedDialog : public playback::FileDialog {
  public:
    TimedDialog(std::wstring video, std::wstring subtitles)
        : video_(std::move(video)), subtitles_(std::move(subtitles)) {}
    void SetTitle(const std::wstring&) override {}
    bool Execute() override {
        // The first call answers with the video and later ones with the subtitles. calls_ has
        // already been incremented when it is compared with 2, so the clock is read in the second
        // call, just before control returns to the command.
        name_ = calls_++ == 0 ? video_ : subtitles_;
        if (calls_ == 2) confirmed = Clock::now();
        return true;
    }
    std::wstring FileName() const override { return name_; }
    Clock::time_point confirmed;

  private:
    std::wstring video_, subtitles_, name_;
    int calls_ = 0;
};

class FailedMessages : public playback::MessageSink {
  public:
    // Keeps the text instead of opening a box, which would hold up an unattended run. An empty
    // string afterwards means that no error text was reported.
    void ShowMessage(const std::wstring& text) override { shown = text; }
    std::wstring shown;
};

// The Open command as the program runs it.
double WithSubtitleFilter(HWND panel, const std::wstring& video, const std::wstring& subtitles,
                          const std::vector<unsigned>& empty) {
    PlaybackSession session;
    TimedDialog dialog(video, subtitles);
    FailedMessages messages;
    playback::RunOpenCommand(session, dialog, panel, messages);
    double ms = -1;
    // A reported message skips the wait, so a failed Open does not cost the full 20 seconds. The
    // result stays -1, which callers take as failure.
    if (messages.shown.empty() && WaitForFirstFrame(panel, empty)) {
        ms = std::chrono::duration<double, std::milli>(Clock::now() - dialog.confirmed).count();
    } else {
        std::fwprintf(stderr, L"with the filter: %ls\n",
                      messages.shown.empty() ? L"no frame" : messages.shown.c_str());
    }
    Clear(session);
    return ms;
}

// The same graph but for the subtitle filter, timed from where the subtitle dialog
// would have been confirmed.
double WithoutSubtitleFilter(HWND panel, const std::wstring& video,
                             const std::vector<unsigned>& empty) {
    PlaybackSession session;
    playback::CreateFilterGraph(session.FGraphBuilder);
    playback::CreateCaptureGraphBuilder(session.FCaptureGraphBuilder);
    if (!session.FGraphBuilder || !session.FCaptureGraphBuilder) return -1;
    session.FCaptureGraphBuilder->SetFiltergraph(session.FGraphBuilder.Get());
    session.FGraphBuilder->AddSourceFilter(video.c_str(), L"", &session.fl_SrcFile);
    // Creating the graph and adding the source file stay outside the measured time; creating the
    // renderers, connecting and starting are inside it.
    const Clock::time_point confirmed = Clock::now();

    playback::CreateAudioRenderer(session.FAudioRender);
    session.FGraphBuilder->AddFilter(session.FAudioRender.Get(), L"DirectSound Audio Renderer");
    playback::CreateVideoRenderer(session.FVideoRender);
    session.FGraphBuilder->AddFilter(session.FVideoRender.Get(), L"Video Renderer");
    ICaptureGraphBuilder2* builder = session.FCaptureGraphBuilder.Get();
    double ms = -1;
    // The audio stream is tried only after the video stream has connected. If either fails,
    // nothing is started and the result stays -1.
    if (SUCCEEDED(builder->RenderStream(nullptr, &MEDIATYPE_Stream, session.fl_SrcFile.Get(),
                                        nullptr, session.FVideoRender.Get())) &&
        SUCCEEDED(builder->RenderStream(nullptr, &MEDIATYPE_Audio, session.fl_SrcFile.Get(),
                                        nullptr, session.FAudioRender.Get()))) {
        playback::QueryMediaControl(session.FGraphBuilder.Get(), session.FMediaControl);
        playback::QueryVideoWindow(session.FGraphBuilder.Get(), session.FVideoWindow);
        const auto owner = reinterpret_cast<OAHWND>(panel);
        session.FVideoWindow->put_Owner(owner);
        // As a child window the video is placed in the panel's client coordinates, so the position
        // 0, 0 with the client size set below fills the panel.
        session.FVideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
        session.FVideoWindow->put_MessageDrain(owner);
        RECT client{};
        GetClientRect(panel, &client);
        session.FVideoWindow->SetWindowPosition(0, 0, client.right, client.bottom);
        session.FMediaControl->Run();
        if (WaitForFirstFrame(panel, empty)) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - confirmed).count();
        }
    }
    if (ms < 0) std::fwprintf(stderr, L"without the filter: no frame\n");
    Clear(session);
    return ms;
}

// Sorts its own copy, leaving the caller's order alone. The 15 default runs give the element at
// index 7; for 10, 12, 14 and 20 the result is (12 + 14) / 2 = 13. The list must not be empty,
// which the minimum of one run ensures.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Lets the dropped graph's window go and the panel paint itself empty again.
void Settle() {
    // Pumps for the whole 300 ms rather than sleeping once, since the repaint arrives as messages
    // to this thread.
    const auto until = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < until) {
        Pump();
        Sleep(5);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Zero, a negative number or text that is no number becomes one run.
    const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 15;
    // The two paths count only as a pair: with a video but no subtitles given, both samples are
    // used.
    const std::wstring video = argc > 3 ? argv[2] : std::wstring(SAMPLES_DIR) + L"\\sample.mp4";
    const std::wstring subtitles = argc > 3 ? argv[3] : std::wstring(SAMPLES_DIR) + L"\\sample.srt";

    CoInitialize(nullptr);
    HWND top = CreateWindowExW(0, L"STATIC", L"Form1", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600,
                               500, nullptr, nullptr, nullptr, nullptr);
    HWND panel = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 8, 8, kPanelWidth,
                                 kPanelHeight, top, nullptr, nullptr, nullptr);
    Settle();
    // The one reference for all runs, so the panel must be empty here. It must also be empty again
    // before each run, or a leftover picture would pass for the new run's first frame; hence the
    // Settle calls.
    const std::vector<unsigned> empty = Capture(panel);

    // One unmeasured run of each: the first loads what every later one shares.
    bool ok = WithSubtitleFilter(panel, video, subtitles, empty) >= 0;
    Settle();
    ok = ok && WithoutSubtitleFilter(panel, video, empty) >= 0;
    std::vector<double> with, without;
    for (int i = 0; ok && i < runs; ++i) {
        Settle();
        const double w = WithSubtitleFilter(panel, video, subtitles, empty);
        Settle();
        const double b = WithoutSubtitleFilter(panel, video, empty);
        // A failure in either variant ends the loop. The -1 is still stored, but the return below
        // keeps it out of the medians.
        ok = w >= 0 && b >= 0;
        with.push_back(w);
        without.push_back(b);
    }
    DestroyWindow(top);
    // The sessions were local to the measuring functions, so their references are gone by now.
    CoUninitialize();
    if (!ok) return 1;

    const double w = Median(with), b = Median(without);
    std::wprintf(
        L"subtitle dialog confirmed to first frame on screen, median of %d runs each, "
        L"alternating\n",
        runs);
    std::wprintf(L"  with the subtitle filter     %8.1f ms  (min %.1f, max %.1f)\n", w,
                 *std::min_element(with.begin(), with.end()),
                 *std::max_element(with.begin(), with.end()));
    std::wprintf(L"  without the subtitle filter  %8.1f ms  (min %.1f, max %.1f)\n", b,
                 *std::min_element(without.begin(), without.end()),
                 *std::max_element(without.begin(), without.end()));
    // The goal is only printed and does not affect the exit code: medians of 120 and 100 ms show
    // 1.20 and still return 0.
    std::wprintf(L"  ratio                        %8.2f  (goal <= 1.10)\n", w / b);
    return 0;
}
