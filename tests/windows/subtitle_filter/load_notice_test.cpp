// The notice the filter draws when a chosen subtitle file gives nothing to show:
// its reason for each kind of file, and its five seconds in the track.
#include "subtitle_filter/load_notice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>

#include "support/graph_support.h"
#include "subtitle_filter/subtitle_track.h"

namespace {

using filter_tests::Fixture;
using filter_tests::ProgramFolder;
using filter_tests::WriteScratchFile;
using subtitle_filter::LoadNoticeText;

constexpr char kCue[] = "1\r\n00:00:01,000 --> 00:00:02,000\r\nТекст\r\n";

// How wide a picture's ink is, in either form the track gives it.
int WidthOf(const subtitle_filter::Picture& picture) {
    if (picture.kept) return picture.overlay.width;
    int left = INT_MAX, right = INT_MIN;
    for (const frames::CoverageImage& image : picture.images) {
        left = std::min(left, image.left);
        right = std::max(right, image.left + image.width);
    }
    return right > left ? right - left : 0;
}

// A file opened by "another program" that lets nobody else read it.
struct Locked {
    HANDLE file = INVALID_HANDLE_VALUE;
    explicit Locked(const std::wstring& path) {
        file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ~Locked() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

std::wstring Huge() {
    const std::wstring path = WriteScratchFile(L"notice-huge.srt", kCue);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size{};
    size.QuadPart = 65ll * 1024 * 1024;
    SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
    return path;
}

TEST(LoadNotice, NamesTheReason) {
    struct Row {
        const char* name;
        std::wstring path;
        bool lock;
        std::optional<std::string> notice;
    };
    const std::string notRead = "Файл субтитров не прочитан: ";
    const std::string notShown = "Субтитры не показаны: ";
    const Row rows[] = {
        {"subtitles", WriteScratchFile(L"notice-good.srt", kCue), false, std::nullopt},
        {"missing", ProgramFolder() + L"scratch\\no such notice.srt", false,
         notRead + "файл не найден"},
        {"locked", WriteScratchFile(L"notice-locked.srt", kCue), true,
         notRead + "он занят другой программой"},
        {"a folder", ProgramFolder(), false, notRead + "это папка, а не файл"},
        {"over the bound", Huge(), false, notRead + "он больше 64 МБ"},
        {"binary", WriteScratchFile(L"notice-binary.srt", std::string("\x01\x02\x00\xff", 4)),
         false, notShown + "это не файл субтитров"},
        {"plain text", WriteScratchFile(L"notice-text.srt", "just some words\r\n"), false,
         notShown + "это не файл субтитров"},
        {"a video", Fixture(L"video.mp4"), false,
         notShown + "это видео, звук или картинка, а не субтитры"},
        {"no cue", WriteScratchFile(L"notice-empty.vtt", "WEBVTT\r\n\r\n"), false,
         notShown + "в файле нет ни одной реплики"},
        {"only blank cues",
         WriteScratchFile(L"notice-blank.srt",
                          "1\r\n00:00:01,000 --> 00:00:02,000\r\n\xC2\xA0\r\n"),
         false, notShown + "в файле нет текста для показа"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<Locked> lock;
        if (row.lock) {
            lock.emplace(row.path);
            ASSERT_NE(lock->file, INVALID_HANDLE_VALUE);
        }
        const auto result = subtitles::LoadSubtitleFile(std::filesystem::path(row.path), 25);
        EXPECT_EQ(LoadNoticeText(result, row.path), row.notice) << result.message;
    }
}

// The notice is a cue of its own: drawn from the first frame after the load for five
// seconds of stream time, wherever the stream is, and not counted as subtitles.
TEST(LoadNotice, ShowsForFiveSecondsFromTheFirstFrame) {
    subtitle_filter::SubtitleTrack track;
    const std::wstring missing = ProgramFolder() + L"scratch\\no such notice.srt";
    track.Load(missing.c_str(), 25);
    EXPECT_FALSE(track.HasCues());
    EXPECT_EQ(track.FileName(), missing);
    struct Frame {
        std::int64_t ms;
        bool drawn;
    };
    for (const Frame frame : {Frame{60000, true}, Frame{62000, true}, Frame{64999, true},
                              Frame{65000, false}, Frame{90000, false}}) {
        SCOPED_TRACE(frame.ms);
        const subtitle_filter::Picture* picture = track.PictureAt(frame.ms, 320, 240);
        EXPECT_EQ(picture != nullptr, frame.drawn);
        if (picture) {
            EXPECT_GT(WidthOf(*picture), 100) << "a line of text across the picture";
        }
    }
    // A file that loads replaces the notice; one that does not brings a new one.
    const std::wstring good = WriteScratchFile(L"notice-later.srt", kCue);
    track.Load(good.c_str(), 25);
    EXPECT_TRUE(track.HasCues());
    EXPECT_EQ(track.PictureAt(100, 320, 240), nullptr);
    track.Load(missing.c_str(), 25);
    EXPECT_NE(track.PictureAt(100000, 320, 240), nullptr);
    EXPECT_EQ(track.PictureAt(105000, 320, 240), nullptr);
}

}  // namespace
