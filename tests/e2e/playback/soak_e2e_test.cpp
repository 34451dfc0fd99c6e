// Open pressed again and again while a video plays: each press drops the playing graph
// and builds a new one. The program's private bytes and handles must stay flat, held
// to what Wine itself keeps of a graph that was built, run and fully released.
#include <gtest/gtest.h>

#include "e2e_driver.h"

#include <commdlg.h>
#include <dshow.h>
#include <wrl/client.h>

#include <algorithm>
#include <iostream>
#include <utility>
#include <string>

namespace {

using Microsoft::WRL::ComPtr;

constexpr int kOpens = 100;
constexpr int kSettle = 10;  // the first Opens fill caches; growth counts after them
constexpr double kSlack = 0.05;

constexpr DWORD kStartMs = 20000;
constexpr DWORD kDialogMs = 15000;
constexpr DWORD kPlayMs = 15000;
constexpr DWORD kExitMs = 15000;

std::wstring Sample(const char* name) {
    return e2e::WindowsPath(std::string(SUBPLAYER_SAMPLES_DIR) + "/" + name);
}

struct Usage {
    double handles = 0;
    double bytes = 0;
};

// Read the same way for this process and for the program: Wine answers
// GetProcessHandleCount and the private bytes with 0.
Usage UsageOf(DWORD processId, HANDLE process) {
    return {static_cast<double>(e2e::HandleCount(processId)),
            static_cast<double>(e2e::PagefileBytes(process))};
}

// One graph of the program's shape but for the subtitle filter: source, sound and
// picture connected, run, then dropped without a stop.
void BuildRunAndDropGraph(const std::wstring& video) {
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IBaseFilter> source, audio, picture;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                     IID_PPV_ARGS(&builder));
    if (!graph || !builder) return;
    builder->SetFiltergraph(graph.Get());
    graph->AddSourceFilter(video.c_str(), L"", &source);
    CoCreateInstance(CLSID_AudioRender, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&audio));
    CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&picture));
    graph->AddFilter(audio.Get(), L"DirectSound Audio Renderer");
    graph->AddFilter(picture.Get(), L"Video Renderer");
    builder->RenderStream(nullptr, &MEDIATYPE_Stream, source.Get(), nullptr, picture.Get());
    builder->RenderStream(nullptr, &MEDIATYPE_Audio, source.Get(), nullptr, audio.Get());
    ComPtr<IMediaControl> control;
    graph.As(&control);
    if (control) control->Run();
    // Let it start streaming, as the program's graph has by the next press.
    OAFilterState state{};
    if (control) control->GetState(2000, &state);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// What Wine keeps per graph that was built, run and released, measured in this
// process: growth per graph between graph kSettle and graph kGraphs.
Usage WinePerGraphBaseline(const std::wstring& video) {
    constexpr int kGraphs = 30;
    CoInitialize(nullptr);
    Usage settled;
    for (int i = 1; i <= kGraphs; ++i) {
        BuildRunAndDropGraph(video);
        if (i == kSettle) settled = UsageOf(GetCurrentProcessId(), GetCurrentProcess());
    }
    const Usage end = UsageOf(GetCurrentProcessId(), GetCurrentProcess());
    CoUninitialize();
    const double graphs = kGraphs - kSettle;
    return {std::max(0.0, (end.handles - settled.handles) / graphs),
            std::max(0.0, (end.bytes - settled.bytes) / graphs)};
}

constexpr int kDialogs = 30;
constexpr wchar_t kTitle[] = L"Soak baseline dialog";

// What Wine's file-open dialog keeps each time it is shown and confirmed (a handle
// here), measured in this process with the program's dialog options.
Usage WinePerDialogBaseline(const std::wstring& path) {
    const win::UniqueHandle shower(CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            for (int i = 0; i < kDialogs; ++i) {
                wchar_t file[1024] = L"";
                OPENFILENAMEW dialog{};
                dialog.lStructSize = sizeof(dialog);
                dialog.lpstrFile = file;
                dialog.nMaxFile = 1024;
                dialog.lpstrTitle = kTitle;
                dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
                GetOpenFileNameW(&dialog);
            }
            return 0;
        },
        nullptr, 0, nullptr));
    Usage settled;
    for (int i = 1; i <= kDialogs; ++i) {
        const HWND dialog = e2e::WaitForFileDialog(GetCurrentProcessId(), kTitle, kDialogMs);
        if (!dialog || !e2e::AcceptFileDialog(dialog, path)) break;
        if (i == kSettle) settled = UsageOf(GetCurrentProcessId(), GetCurrentProcess());
    }
    WaitForSingleObject(shower.get(), kDialogMs);
    const Usage end = UsageOf(GetCurrentProcessId(), GetCurrentProcess());
    const double dialogs = kDialogs - kSettle;
    return {std::max(0.0, (end.handles - settled.handles) / dialogs),
            std::max(0.0, (end.bytes - settled.bytes) / dialogs)};
}

TEST(Soak, OpenWhilePlayingHundredTimesKeepsBytesAndHandlesFlat) {
    const std::wstring video = Sample("sample.mp4");
    const std::wstring subtitles = Sample("sample.srt");
    const Usage graph = WinePerGraphBaseline(video);
    const Usage dialog = WinePerDialogBaseline(video);
    // One Open: one graph and two dialogs.
    const Usage perOpen{graph.handles + 2 * dialog.handles, graph.bytes + 2 * dialog.bytes};

    e2e::AppProcess app;
    ASSERT_TRUE(app.Launch(e2e::WindowsPath(SUBPLAYER_EXE)));
    const HWND window = app.WaitForMainWindow(kStartMs);
    ASSERT_NE(window, nullptr);
    const HWND button = e2e::FindChild(window, L"Button", {});
    const HWND panel = e2e::FindChild(window, L"TPanel", {});
    ASSERT_NE(button, nullptr);
    ASSERT_NE(panel, nullptr);

    const auto shownVideoWindow = [&]() -> HWND {
        for (HWND child : e2e::ChildWindows(panel)) {
            if (e2e::IsShown(child)) return child;
        }
        return nullptr;
    };
    Usage settled;
    HWND previous = nullptr;
    for (int open = 1; open <= kOpens; ++open) {
        SCOPED_TRACE("Open #" + std::to_string(open));
        e2e::PressButton(button);
        for (const auto& [title, path] : {std::pair{L"Выберите видео файл", video},
                                          std::pair{L"Выберите файл субтитров", subtitles}}) {
            const HWND dialog = e2e::WaitForFileDialog(app.Id(), title, kDialogMs);
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(e2e::AcceptFileDialog(dialog, path));
        }
        // Playing again: a new video window is shown in the panel.
        HWND current = nullptr;
        ASSERT_TRUE(e2e::WaitFor(
            [&] { return (current = shownVideoWindow()) != nullptr && current != previous; },
            kPlayMs))
            << "no new video window";
        previous = current;
        ASSERT_FALSE(e2e::WaitForMessageBox(app.Id(), 0).has_value()) << "a message box";
        if (open == kSettle) {
            settled = UsageOf(app.Id(), app.Handle());
        }
    }
    const Usage end = UsageOf(app.Id(), app.Handle());
    const double graphs = kOpens - kSettle;
    const double handleBound = settled.handles * kSlack + graphs * perOpen.handles;
    const double byteBound = settled.bytes * kSlack + graphs * perOpen.bytes;
    std::cout << "[ INFO     ] Wine per graph: " << graph.handles << " handles, "
              << graph.bytes / 1024 << " KiB; per dialog: " << dialog.handles << " handles, "
              << dialog.bytes / 1024 << " KiB; program after " << kSettle
              << " Opens: " << settled.handles << " handles, " << settled.bytes / 1024
              << " KiB; after " << kOpens << ": " << end.handles << " handles, " << end.bytes / 1024
              << " KiB\n";
    RecordProperty("handles_settled", std::to_string(settled.handles));
    RecordProperty("handles_end", std::to_string(end.handles));
    RecordProperty("wine_handles_per_open", std::to_string(perOpen.handles));
    ASSERT_GT(settled.handles, 0) << "the system handle table shows no handle of the program";
    ASSERT_GT(settled.bytes, 0);
    EXPECT_LE(end.handles - settled.handles, handleBound);
    EXPECT_LE(end.bytes - settled.bytes, byteBound);

    DWORD_PTR ignored = 0;
    EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored), 0);
    e2e::RequestClose(window);
    const auto code = app.WaitForExit(kExitMs);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u);
}

}  // namespace
