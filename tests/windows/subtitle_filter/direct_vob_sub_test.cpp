// The control interface: how the program finds it, and what put_FileName does
// with paths that are no subtitle file, before playback and while it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/graph_support.h"
#include "support/media_fixture.h"
#include "support/row_name.h"
#include "win/unique_handle.h"

namespace filter_tests {
namespace {

const GUID kYv12 = subtitle_filter::FourccSubtype(MAKEFOURCC('Y', 'V', '1', '2'));
constexpr char kLongCue[] = "1\r\n00:00:00,000 --> 00:00:10,000\r\nSubtitle\r\n\r\n";

class ControlInterface : public test::MediaTest<::testing::Test> {};

TEST_F(ControlInterface, AnswersExactlySOkAndPutFileNameIsTheFifthEntry) {
    ComPtr<IBaseFilter> filter = NewSubtitleFilter();
    ASSERT_TRUE(filter);
    IDirectVobSub* raw = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IDirectVobSub, reinterpret_cast<void**>(&raw)), S_OK);
    const ComPtr<IDirectVobSub> control = Adopt(raw);

    // Called through the raw table, as a caller that knows only the slot would.
    using PutFileName = HRESULT(STDMETHODCALLTYPE*)(IDirectVobSub*, LPCWSTR);
    auto* table = *reinterpret_cast<void***>(raw);
    const std::wstring path = WriteScratchFile(L"fifth.srt", kLongCue);
    ASSERT_EQ(reinterpret_cast<PutFileName>(table[4])(raw, path.c_str()), S_OK);
    wchar_t name[MAX_PATH] = {};
    ASSERT_EQ(control->get_FileName(name), S_OK);
    EXPECT_EQ(std::wstring(name), path);

    // Both interfaces are one object.
    ComPtr<IUnknown> fromFilter;
    ComPtr<IUnknown> fromControl;
    filter.As(&fromFilter);
    control.As(&fromControl);
    EXPECT_EQ(fromFilter.Get(), fromControl.Get());
}

// Makes a file of `bytes` bytes without writing them (sparse where the file
// system can).
std::wstring HugeFile(LONGLONG bytes) {
    const std::wstring path =
        WriteScratchFile(L"huge.srt", "1\r\n00:00:00,000 --> 00:00:10,000\r\nA\r\n\r\n");
    const win::UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size{};
    size.QuadPart = bytes;
    SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN);
    SetEndOfFile(file.get());
    return path;
}

struct PathRow {
    const char* name;
    std::wstring (*make)();
    bool notice;  // a file was named: its notice is drawn over the first seconds
};

const PathRow kNotSubtitles[] = {
    {"null", [] { return std::wstring(); }, false},
    {"empty", [] { return std::wstring(L""); }, false},
    {"missing", [] { return ProgramFolder() + L"scratch\\no such file.srt"; }, true},
    {"a folder", [] { return ProgramFolder(); }, true},
    {"binary",
     [] {
         return WriteScratchFile(L"binary.srt",
                                 std::string("\x00\x01\x02\xff\xfe garbage\x00", 16));
     },
     true},
    {"the video itself", [] { return Fixture(L"video.mp4"); }, true},
    {"200 MB", [] { return HugeFile(200ll * 1024 * 1024); }, true},
};

void PrintTo(const PathRow& row, std::ostream* out) { *out << row.name; }

class NotASubtitleFile : public ControlInterface, public ::testing::WithParamInterface<PathRow> {};

// No path leaves every frame as it came; a path that gives no subtitles gives a
// notice over the whole two-second clip (it stays five seconds), and plays on.
TEST_P(NotASubtitleFile, LeavesEveryFrameAsItCameOrDrawsItsNotice) {
    const std::wstring path = GetParam().make();
    const bool null = std::string(GetParam().name) == "null";
    PlayOptions options;
    options.output = kYv12;
    const Playback plain = Play(options);
    ASSERT_HRESULT_SUCCEEDED(plain.hr);

    options.subtitles = null ? nullptr : path.c_str();
    const Playback played = Play(options);
    ASSERT_HRESULT_SUCCEEDED(played.hr);

    if (path.starts_with(ProgramFolder() + L"scratch\\")) DeleteFileW(path.c_str());
    ASSERT_EQ(played.frames.size(), plain.frames.size());
    for (std::size_t i = 0; i < plain.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(played.frames[i].bytes != plain.frames[i].bytes, GetParam().notice);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, NotASubtitleFile, ::testing::ValuesIn(kNotSubtitles), RowName());

TEST_F(ControlInterface, SubtitlesLoadedWhilePlayingShowFromTheNextFrames) {
    const std::wstring path = WriteScratchFile(L"later.srt", kLongCue);
    PlayOptions options;
    options.output = kYv12;
    options.prepareSink = [](FrameSink& sink) { sink.SetDelayPerFrame(10); };
    const Playback plain = Play(options);
    ASSERT_HRESULT_SUCCEEDED(plain.hr);

    int loadedAfter = 0;  // frames the sink had when put_FileName returned
    options.whilePlaying = [&](IBaseFilter&, IDirectVobSub& control, FrameSink& sink) {
        ASSERT_TRUE(WaitFor([&] { return sink.received() >= 10; }, 10000));
        ASSERT_EQ(control.put_FileName(path.c_str()), S_OK);
        loadedAfter = sink.received();
    };
    const Playback played = Play(options);
    ASSERT_HRESULT_SUCCEEDED(played.hr);
    ASSERT_EQ(played.frames.size(), plain.frames.size());
    ASSERT_LT(loadedAfter + 2, static_cast<int>(played.frames.size()))
        << "the clip ended before the load";
    for (std::size_t i = 0; i < plain.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        if (i < 10) {
            EXPECT_TRUE(played.frames[i].bytes == plain.frames[i].bytes);
        }
        // One frame may have been inside the filter while the file loaded.
        if (static_cast<int>(i) > loadedAfter) {
            EXPECT_FALSE(played.frames[i].bytes == plain.frames[i].bytes);
        }
    }
}

TEST_F(ControlInterface, ReloadingOverAndOverWhilePlayingKeepsTheStreamGoing) {
    const std::wstring path = WriteScratchFile(L"reload.srt", kLongCue);
    PlayOptions options;
    options.output = kYv12;
    options.prepareSink = [](FrameSink& sink) { sink.SetDelayPerFrame(2); };
    const Playback plain = Play(options);
    ASSERT_HRESULT_SUCCEEDED(plain.hr);

    int loads = 0;
    options.whilePlaying = [&](IBaseFilter&, IDirectVobSub& control, FrameSink& sink) {
        // From another thread than the one that built the graph, as fast as it goes.
        std::thread loader([&] {
            while (!sink.ended()) {
                control.put_FileName(loads % 2 ? nullptr : path.c_str());
                ++loads;
            }
        });
        WaitFor([&] { return sink.ended(); }, 20000);
        loader.join();
    };
    const Playback played = Play(options);
    ASSERT_HRESULT_SUCCEEDED(played.hr);
    EXPECT_EQ(played.frames.size(), plain.frames.size());
    EXPECT_GT(loads, 2);
}

}  // namespace
}  // namespace filter_tests
