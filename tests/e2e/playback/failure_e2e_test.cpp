// The Open command's failure paths through the real program: bad input of every kind,
// a stream missing, a registered subtitle filter that refuses its control interface.
// Each case ends with the program still answering and closing with exit code 0.
#include <gtest/gtest.h>

#include "e2e_driver.h"
#include "win/media_type.h"
#include "win/text.h"
#include "win/unique_handle.h"

#include <dshow.h>
#include <wrl/client.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

constexpr DWORD kStartMs = 20000;
constexpr DWORD kDialogMs = 15000;
constexpr DWORD kMessageMs = 15000;
constexpr DWORD kPlayMs = 15000;
constexpr DWORD kExitMs = 15000;
// How long a case that must not show a message box is watched for one.
constexpr DWORD kQuietMs = 2000;

constexpr wchar_t kVideoTitle[] = L"Выберите видео файл";
constexpr wchar_t kSubtitleTitle[] = L"Выберите файл субтитров";
constexpr wchar_t kSourceMessage[] =
    L"Внимание! Произошла ошибка на участке от фильтра источника  fl_SrcFile  до фильтра "
    L"FDirectVobSub";
constexpr wchar_t kAudioMessage[] = L"Внимание! Произошла ошибка на участке вывода звука";
constexpr wchar_t kNotSupported[] = L"Interface not supported.";

std::wstring Media(const char* name) {
    return e2e::WindowsPath(std::string(FAILURE_MEDIA_DIR) + "/" + name);
}
std::wstring SharedMedia(const char* name) {
    return e2e::WindowsPath(std::string(E2E_MEDIA_DIR) + "/" + name);
}
std::wstring Sample(const char* name) {
    return e2e::WindowsPath(std::string(SUBPLAYER_SAMPLES_DIR) + "/" + name);
}
std::filesystem::path WorkFile(const char* name) {
    std::filesystem::path dir(e2e::WindowsPath(E2E_WORK_DIR));
    std::filesystem::create_directories(dir);
    return dir / name;
}

// The program's title: its file name cut at the first ".", all but the first
// character in lower case.
std::wstring ApplicationTitle() {
    std::wstring name = std::filesystem::path(e2e::WindowsPath(SUBPLAYER_EXE)).filename();
    name = name.substr(0, name.find(L'.'));
    for (size_t i = 1; i < name.size(); ++i) name[i] = towlower(name[i]);
    return name;
}

std::wstring MakeFile(const char* name, const std::string& bytes) {
    const std::filesystem::path path = WorkFile(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path.wstring();
}

// The first `fraction` of another file.
std::wstring MakeCut(const char* name, const std::wstring& from, double fraction) {
    std::ifstream in(std::filesystem::path(from), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string bytes = all.str();
    return MakeFile(name, bytes.substr(0, static_cast<size_t>(bytes.size() * fraction)));
}

// The running program and the user's way through it.
struct Program {
    e2e::AppProcess process;
    HWND window = nullptr;
    HWND button = nullptr;
    HWND panel = nullptr;

    void Start() {
        ASSERT_TRUE(process.Launch(e2e::WindowsPath(SUBPLAYER_EXE)));
        window = process.WaitForMainWindow(kStartMs);
        ASSERT_NE(window, nullptr);
        button = e2e::FindChild(window, L"Button", {});
        panel = e2e::FindChild(window, L"TPanel", {});
        ASSERT_NE(button, nullptr);
        ASSERT_NE(panel, nullptr);
    }

    // Presses Open and answers both dialogs; nullopt cancels that dialog.
    void Open(const std::optional<std::wstring>& video,
              const std::optional<std::wstring>& subtitles) {
        e2e::PressButton(button);
        Answer(kVideoTitle, video);
        Answer(kSubtitleTitle, subtitles);
    }
    void Answer(const wchar_t* title, const std::optional<std::wstring>& path) {
        const HWND dialog = e2e::WaitForFileDialog(process.Id(), title, kDialogMs);
        ASSERT_NE(dialog, nullptr) << "no dialog " << win::FromWide(title);
        ASSERT_TRUE(path ? e2e::AcceptFileDialog(dialog, *path) : e2e::CancelFileDialog(dialog));
    }

    HWND VideoWindow() const {
        for (HWND child : e2e::ChildWindows(panel)) {
            if (e2e::IsShown(child)) return child;
        }
        return nullptr;
    }

    // The window answers, and closing it ends the program with exit code 0.
    void ExpectAnswersAndClosesCleanly() {
        DWORD_PTR ignored = 0;
        EXPECT_TRUE(process.Running());
        EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored), 0)
            << "the main window does not answer";
        e2e::RequestClose(window);
        const std::optional<DWORD> code = process.WaitForExit(kExitMs);
        ASSERT_TRUE(code.has_value()) << "still running after close";
        EXPECT_EQ(*code, 0u);
    }
};

void ExpectStretchBox(const e2e::MessageBoxInfo& box, const std::wstring& text) {
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, ApplicationTitle());
    EXPECT_FALSE(box.hasIcon);
    EXPECT_EQ(box.buttonCount, 1);
}

// Frames of the video window keep changing: the graph plays.
bool Plays(HWND video) {
    const e2e::Image first = e2e::CaptureClient(video);
    return e2e::WaitFor(
        [&] { return e2e::CountDifferent(first, e2e::CaptureClient(video), 16) > 100; }, kPlayMs,
        100);
}

struct BadInput {
    const char* name;
    std::optional<std::wstring> (*video)();
    std::optional<std::wstring> (*subtitles)();
    const wchar_t* message;  // nullptr: no message, the video plays
};

void PrintTo(const BadInput& row, std::ostream* out) { *out << row.name; }

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, EndWithTheirMessageOrPlayAndTheProgramGoesOn) {
    const BadInput& row = GetParam();
    const std::optional<std::wstring> video = row.video();
    const std::optional<std::wstring> subtitles = row.subtitles();
    Program program;
    ASSERT_NO_FATAL_FAILURE(program.Start());
    ASSERT_NO_FATAL_FAILURE(program.Open(video, subtitles));
    if (row.message) {
        const auto box = e2e::WaitForMessageBox(program.process.Id(), kMessageMs);
        ASSERT_TRUE(box.has_value()) << "no message box";
        ExpectStretchBox(*box, row.message);
        EXPECT_TRUE(e2e::DismissMessageBox(box->window));
    } else {
        // The picture is watched first: a short or cut clip may have played out by
        // the time the quiet period is over.
        HWND videoWindow = nullptr;
        ASSERT_TRUE(
            e2e::WaitFor([&] { return (videoWindow = program.VideoWindow()) != nullptr; }, kPlayMs))
            << "no video window in the panel";
        EXPECT_TRUE(Plays(videoWindow)) << "the picture does not change";
        EXPECT_FALSE(e2e::WaitForMessageBox(program.process.Id(), kQuietMs).has_value());
    }
    program.ExpectAnswersAndClosesCleanly();
}

std::optional<std::wstring> Cancelled() { return std::nullopt; }
std::optional<std::wstring> SampleSubtitles() { return Sample("sample.srt"); }

INSTANTIATE_TEST_SUITE_P(
    OpenCommand, BadInputs,
    ::testing::Values(
        BadInput{"both_dialogs_cancelled_on_the_first_Open", Cancelled, Cancelled, kSourceMessage},
        BadInput{"missing_video_path",
                 [] { return std::optional(WorkFile("no such clip.mp4").wstring()); },
                 SampleSubtitles, kSourceMessage},
        BadInput{"zero_byte_file", [] { return std::optional(MakeFile("empty.mp4", "")); },
                 SampleSubtitles, kSourceMessage},
        BadInput{"text_file_as_video",
                 [] {
                     return std::optional(MakeFile(
                         "notes.mp4", "1\r\n00:00:01,000 --> 00:00:02,000\r\nnot a video\r\n"));
                 },
                 SampleSubtitles, kSourceMessage},
        BadInput{
            "mp4_without_its_index",
            [] { return std::optional(MakeCut("cut_end.mp4", SharedMedia("segments.mp4"), 0.5)); },
            SampleSubtitles, kSourceMessage},
        BadInput{"truncated_mp4_plays_what_is_there",
                 [] { return std::optional(MakeCut("cut_half.mp4", Media("faststart.mp4"), 0.6)); },
                 SampleSubtitles, nullptr},
        BadInput{"no_audio_stream", [] { return std::optional(Media("no_audio.mp4")); },
                 SampleSubtitles, kAudioMessage},
        BadInput{"the_video_as_its_own_subtitles",
                 [] { return std::optional(Sample("sample.mp4")); },
                 [] { return std::optional(Sample("sample.mp4")); }, nullptr},
        BadInput{"missing_subtitle_file", [] { return std::optional(Sample("sample.mp4")); },
                 [] { return std::optional(WorkFile("no such file.srt").wstring()); }, nullptr},
        BadInput{"wmv_clip", [] { return std::optional(Media("clip.wmv")); }, SampleSubtitles,
                 nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- .wmv: the extension's path and what Wine gives it ------------------------------

std::vector<GUID> OutputMajorTypes(IBaseFilter* filter) {
    std::vector<GUID> majors;
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins))) return majors;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction{};
        pin->QueryDirection(&direction);
        if (direction != PINDIR_OUTPUT) continue;
        ComPtr<IEnumMediaTypes> types;
        if (FAILED(pin->EnumMediaTypes(&types))) continue;
        AM_MEDIA_TYPE* type = nullptr;
        while (types->Next(1, &type, nullptr) == S_OK) {
            const win::UniqueMediaType owned(type);
            majors.push_back(type->majortype);
        }
    }
    return majors;
}

// A .wmv asks for MEDIATYPE_Video. That connects where the source is a demultiplexing
// reader (the ASF reader on Windows); where the graph manager gives the plain file
// source (Wine), its only pin is a byte stream, MEDIATYPE_Video cannot connect, and
// the byte stream does: the program takes the byte stream there.
TEST(Wmv, VideoPathConnectsOrTheSourceIsAByteStream) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        ComPtr<IGraphBuilder> graph;
        ComPtr<ICaptureGraphBuilder2> builder;
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_PPV_ARGS(&graph))));
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr,
                                               CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&builder))));
        builder->SetFiltergraph(graph.Get());
        ComPtr<IBaseFilter> source;
        ASSERT_TRUE(SUCCEEDED(graph->AddSourceFilter(Media("clip.wmv").c_str(), L"", &source)));
        const std::vector<GUID> majors = OutputMajorTypes(source.Get());
        bool videoPin = false;
        for (const GUID& major : majors) videoPin = videoPin || IsEqualGUID(major, MEDIATYPE_Video);

        ComPtr<IBaseFilter> renderer;
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_PPV_ARGS(&renderer))));
        graph->AddFilter(renderer.Get(), L"Video Renderer");
        const HRESULT video =
            builder->RenderStream(nullptr, &MEDIATYPE_Video, source.Get(), nullptr, renderer.Get());
        RecordProperty("source_has_video_pin", videoPin ? "yes" : "no");
        RecordProperty("render_video_hr", std::to_string(video));
        if (videoPin) {
            EXPECT_TRUE(SUCCEEDED(video));
        } else {
            EXPECT_TRUE(FAILED(video)) << "a byte stream cannot carry MEDIATYPE_Video";
            const HRESULT stream = builder->RenderStream(nullptr, &MEDIATYPE_Stream, source.Get(),
                                                         nullptr, renderer.Get());
            EXPECT_TRUE(SUCCEEDED(stream)) << std::hex << stream;
            std::cout << "[ INFO     ] Wine: .wmv gets a byte-stream source; MEDIATYPE_Video "
                         "fails with 0x"
                      << std::hex << static_cast<unsigned long>(video) << std::dec << "\n";
        }
    }
    CoUninitialize();
}

// ---- a registered subtitle filter that refuses its control interface ---------------

constexpr wchar_t kFilterKey[] = L"CLSID\\{93A22E7A-5091-45EF-BA61-6DA26156A5D0}";

// Registers a test server under the subtitle filter's class for as long as it lives;
// the other end-to-end tests never see it (they hold the same desktop lock). In the
// machine-wide classes: Wine's COM does not read the per-user ones.
class FilterRegistration {
  public:
    explicit FilterRegistration(const std::wstring& dll) {
        HKEY created = nullptr;
        const std::wstring server = std::wstring(kFilterKey) + L"\\InprocServer32";
        ok_ = RegCreateKeyExW(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &created, nullptr) == ERROR_SUCCESS;
        if (!ok_) return;
        const win::UniqueHkey owned(created);
        const HKEY key = owned.get();
        const std::wstring threading = L"Both";
        ok_ = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                             static_cast<DWORD>((dll.size() + 1) * sizeof(wchar_t))) ==
                  ERROR_SUCCESS &&
              RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(threading.c_str()),
                             static_cast<DWORD>((threading.size() + 1) * sizeof(wchar_t))) ==
                  ERROR_SUCCESS;
    }
    FilterRegistration(const FilterRegistration&) = delete;
    FilterRegistration& operator=(const FilterRegistration&) = delete;
    ~FilterRegistration() { RegDeleteTreeW(HKEY_CLASSES_ROOT, kFilterKey); }
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

std::vector<std::wstring> ReadLog(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::wstring> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(win::ToWide(line));
    return lines;
}

bool Contains(const std::vector<std::wstring>& lines, const std::wstring& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Renderers leave traces in the process: the audio renderer loads the audio device
// layer, the GDI video renderer makes its (hidden) window.
bool AnyRendererCreated(const e2e::AppProcess& process) {
    return e2e::HasModule(process.Id(), L"mmdevapi.dll") ||
           e2e::FindTopLevel(process.Id(), L"wine_quartz_window", {}, false) != nullptr;
}

struct RegisteredFilter {
    const char* name;
    const char* dll;
    bool refuses;
    bool handsOutReference;
};

void PrintTo(const RegisteredFilter& row, std::ostream* out) { *out << row.name; }

class RegisteredSubtitleFilter : public ::testing::TestWithParam<RegisteredFilter> {};

TEST_P(RegisteredSubtitleFilter, IsUsedAndItsRefusalIsAnErrorBeforeAnyRenderer) {
    const RegisteredFilter& row = GetParam();
    const std::filesystem::path log = WorkFile((std::string(row.name) + ".log").c_str());
    std::filesystem::remove(log);
    ASSERT_TRUE(SetEnvironmentVariableW(L"SUBPLAYER_FAKE_FILTER_LOG", log.wstring().c_str()));
    const FilterRegistration registration(
        e2e::WindowsPath(std::string(FAKE_FILTER_DIR) + "/" + row.dll));
    ASSERT_TRUE(registration.ok());

    Program program;
    ASSERT_NO_FATAL_FAILURE(program.Start());
    ASSERT_NO_FATAL_FAILURE(program.Open(Sample("sample.mp4"), Sample("sample.srt")));
    const auto box = e2e::WaitForMessageBox(program.process.Id(), kMessageMs);
    ASSERT_TRUE(box.has_value());
    const std::vector<std::wstring> seen = ReadLog(log);
    EXPECT_TRUE(Contains(seen, L"created"));
    EXPECT_TRUE(Contains(seen, L"joined as DirectVobSub"));
    EXPECT_TRUE(Contains(seen, L"QueryInterface IDirectVobSub"));
    if (row.refuses) {
        EXPECT_EQ(box->text, kNotSupported);
        EXPECT_EQ(box->caption, ApplicationTitle());
        EXPECT_TRUE(box->hasIcon);
        EXPECT_EQ(box->buttonCount, 1);
        EXPECT_FALSE(AnyRendererCreated(program.process));
        EXPECT_FALSE(Contains(seen, L"put_FileName " + Sample("sample.srt")));
        // A reference handed out with the refusal is given back at once.
        EXPECT_EQ(Contains(seen, L"control released"), row.handsOutReference);
    } else {
        // Accepted: the subtitle path arrives through the fifth slot of the control
        // interface, the renderers follow, and this pinless filter fails the first stretch.
        ExpectStretchBox(*box, kSourceMessage);
        EXPECT_TRUE(Contains(seen, L"put_FileName " + Sample("sample.srt")));
        EXPECT_TRUE(AnyRendererCreated(program.process));
    }
    EXPECT_TRUE(e2e::DismissMessageBox(box->window));
    program.ExpectAnswersAndClosesCleanly();
    EXPECT_TRUE(Contains(ReadLog(log), L"filter released")) << "the session kept the filter";
}

INSTANTIATE_TEST_SUITE_P(
    OpenCommand, RegisteredSubtitleFilter,
    ::testing::Values(
        RegisteredFilter{"refuses_with_a_failure", "fake_subtitle_filter_refuses.dll", true, false},
        RegisteredFilter{"refuses_with_S_FALSE", "fake_subtitle_filter_s_false.dll", true, true},
        RegisteredFilter{"accepts", "fake_subtitle_filter_accepts.dll", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
