// Playback through the real program, checked as a user would see and hear it: the
// two dialogs, the picture inside the panel, the subtitles where and when the file
// says, the sound reaching the audio device, a second Open, closing while playing.
#include <gtest/gtest.h>

#include "program_session.h"
#include "win/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

using e2e::Image;

// The clip: one-second segments of these colours (the build makes it), 440 Hz tone.
constexpr std::uint32_t kSegmentColours[] = {E2E_SEGMENT_COLOURS};
constexpr int kSegments = static_cast<int>(std::size(kSegmentColours));

// Cues lie inside segments with 0.2 s (five frames) to spare on each side, so that no
// offset between the picture's time and the sample's time can put a cue on a
// neighbouring segment. `tag` goes before each cue's text (e.g. an alignment).
std::wstring SegmentCues(std::wstring_view tag = {}) {
    const std::wstring t(tag);
    return L"1\r\n00:00:01,200 --> 00:00:02,800\r\n" + t + L"Привет, мир!\r\n\r\n" +
           L"2\r\n00:00:04,200 --> 00:00:04,800\r\n" + t + L"Ещё одна строка\r\n";
}
constexpr bool kCueDue[] = {false, true, true, false, true, false, false};
static_assert(std::size(kCueDue) == std::size(kSegmentColours));

constexpr int kColourTolerance = 48;
// A short line of subtitle text on the 320x240 clips has well over a hundred
// near-white pixels (unhinted, antialiased glyphs, as libass draws them);
// scaling noise has a few.
constexpr size_t kTextPixels = 100;
constexpr size_t kNoText = 4;  // scaling noise at most, never a glyph

std::string UnixPath(std::string_view name) {
    return std::string(E2E_WORK_DIR) + "/" + std::string(name);
}
std::wstring WorkPath(std::string_view name) { return e2e::WindowsPath(UnixPath(name)); }
std::wstring MediaPath(std::string_view name) {
    return e2e::WindowsPath(std::string(E2E_MEDIA_DIR) + "/" + std::string(name));
}
std::wstring SamplePath(std::string_view name) {
    return e2e::WindowsPath(std::string(SUBPLAYER_SAMPLES_DIR) + "/" + std::string(name));
}

void WriteFile(const std::wstring& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool Near(std::uint32_t a, std::uint32_t b) {
    return std::abs(Image::Red(a) - Image::Red(b)) <= kColourTolerance &&
           std::abs(Image::Green(a) - Image::Green(b)) <= kColourTolerance &&
           std::abs(Image::Blue(a) - Image::Blue(b)) <= kColourTolerance;
}

bool IsTextPixel(std::uint32_t p) {
    return std::min({Image::Red(p), Image::Green(p), Image::Blue(p)}) >= 190;
}

// The segment whose colour fills the picture, judged from points away from any text
// (the corners, and left and right of the middle); -1 when they disagree or match no segment.
int SegmentShown(const Image& image) {
    const int w = image.width;
    const int h = image.height;
    if (w < 20 || h < 20) return -1;
    const std::array<POINT, 6> points{
        {{2, 2}, {w - 3, 2}, {2, h - 3}, {w - 3, h - 3}, {w / 10, h / 2}, {w - w / 10, h / 2}}};
    int found = -1;
    for (const POINT& p : points) {
        int segment = -1;
        for (int i = 0; i < kSegments; ++i) {
            if (Near(image.At(p.x, p.y), 0xFF000000u | kSegmentColours[i])) segment = i;
        }
        if (segment < 0 || (found >= 0 && segment != found)) return -1;
        found = segment;
    }
    return found;
}

// Where subtitle text is expected (the lower part) and where it never is.
RECT LowerPart(const Image& image) {
    return {0, image.height * 55 / 100, image.width, image.height};
}
RECT UpperPart(const Image& image) { return {0, 0, image.width, image.height * 55 / 100}; }

struct TextBox {
    size_t pixels = 0;
    RECT bounds{};
};

TextBox FindText(const Image& image, const RECT& area) {
    TextBox box;
    box.bounds = {area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (!IsTextPixel(image.At(x, y))) continue;
            ++box.pixels;
            box.bounds.left = std::min<LONG>(box.bounds.left, x);
            box.bounds.top = std::min<LONG>(box.bounds.top, y);
            box.bounds.right = std::max<LONG>(box.bounds.right, x + 1);
            box.bounds.bottom = std::max<LONG>(box.bounds.bottom, y + 1);
        }
    }
    return box;
}

// What the screen showed during each segment of the clip.
struct SegmentSeen {
    int captures = 0;
    TextBox lower;  // the capture with the most text in each part
    TextBox upper;
    Image withMostLowerText;
};

// Captures the panel until the clip's last segment shows (or `timeoutMs` passes).
std::vector<SegmentSeen> WatchSegments(HWND panel, DWORD timeoutMs) {
    std::vector<SegmentSeen> seen(kSegments);
    e2e::WaitFor(
        [&] {
            const Image image = e2e::CaptureClient(panel);
            const int segment = SegmentShown(image);
            if (segment < 0) return false;
            SegmentSeen& s = seen[static_cast<size_t>(segment)];
            ++s.captures;
            const TextBox lower = FindText(image, LowerPart(image));
            const TextBox upper = FindText(image, UpperPart(image));
            if (upper.pixels > s.upper.pixels) s.upper = upper;
            if (lower.pixels > s.lower.pixels) {
                s.lower = lower;
                s.withMostLowerText = image;
            }
            return segment == kSegments - 1 && s.captures >= 3;
        },
        timeoutMs, 20);
    return seen;
}

std::string Describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// The build routes the program's sound (through ALSA's file plugin) into this file.
std::wstring SoundFilePath() { return e2e::WindowsPath(E2E_SOUND_FILE); }

struct SoundFile {
    size_t bytes = 0;
    size_t nonZeroBytes = 0;
};

SoundFile ReadSound(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    SoundFile sound;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const auto n = static_cast<size_t>(in.gcount());
        sound.bytes += n;
        sound.nonZeroBytes +=
            static_cast<size_t>(std::count_if(buffer, buffer + n, [](char c) { return c != 0; }));
    }
    return sound;
}

class Playback : public ::testing::Test {
  protected:
    void SetUp() override {
        DeleteFileW(SoundFilePath().c_str());
        ASSERT_NO_FATAL_FAILURE(app_.Start());
        // Away from the corner where other programs' windows open, and above them, so
        // the panel's pixels on screen are the program's own.
        const RECT frame = e2e::WindowRectOnScreen(app_.window);
        SetWindowPos(app_.window, HWND_TOPMOST,
                     GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left) - 16,
                     GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top) - 16, 0, 0,
                     SWP_NOSIZE | SWP_NOACTIVATE);
    }

    std::wstring WriteCues(std::string_view name, UINT codePage, std::wstring_view tag = {}) {
        const std::wstring path = WorkPath(name);
        WriteFile(path, win::FromWide(SegmentCues(tag), codePage));
        return path;
    }

    // Opens the files and checks what the two dialogs showed on the way.
    void OpenAndCheckDialogs(const std::wstring& video, const std::wstring& subtitles) {
        const e2e::OpenResult result = app_.Open(video, subtitles);
        ASSERT_TRUE(result.videoDialogSeen) << "no dialog titled for the video";
        ASSERT_TRUE(result.subtitleDialogSeen) << "no dialog titled for the subtitles";
        // Wine's dialog shows only the file name of the path it carries over.
        EXPECT_TRUE(result.subtitleDialogFileName == video ||
                    result.subtitleDialogFileName == e2e::FileNamePart(video))
            << "the subtitle dialog opened with \"" << win::FromWide(result.subtitleDialogFileName)
            << "\", not the video just chosen";
    }

    void ExpectVideoWindowCoversThePanel() {
        const HWND video = app_.WaitForVideoWindow();
        ASSERT_NE(video, nullptr) << "no video window in the panel";
        const SIZE client = e2e::ClientSize(app_.panel);
        EXPECT_EQ(Describe(e2e::RectInParent(video)), Describe({0, 0, client.cx, client.cy}));
    }

    e2e::ProgramSession app_;
};

struct EncodingRow {
    const char* name;
    UINT codePage;
};

struct CueRow {
    const char* name;
    UINT codePage;
    const wchar_t* tag;  // before each cue's text
    bool atTop;          // where the text must be: the top, or the bottom by default
};
void PrintTo(const CueRow& row, std::ostream* out) { *out << row.name; }

class PlaybackOfCues : public Playback, public ::testing::WithParamInterface<CueRow> {};

TEST_P(PlaybackOfCues, DrawsEachCueInItsTimeAndPlace) {
    const CueRow& row = GetParam();
    const std::wstring cues = WriteCues(std::string(row.name) + ".srt", row.codePage, row.tag);
    ASSERT_NO_FATAL_FAILURE(OpenAndCheckDialogs(MediaPath("segments.mp4"), cues));
    ASSERT_NO_FATAL_FAILURE(ExpectVideoWindowCoversThePanel());

    const std::vector<SegmentSeen> seen = WatchSegments(app_.panel, 30000);
    const SIZE panel = e2e::ClientSize(app_.panel);
    for (int i = 0; i < kSegments; ++i) {
        const SegmentSeen& s = seen[static_cast<size_t>(i)];
        SCOPED_TRACE("segment " + std::to_string(i) + (kCueDue[i] ? " (cue due)" : " (no cue)"));
        // Every segment's colour filled the panel's corners: the picture plays, frame
        // after frame, over the whole panel.
        ASSERT_GT(s.captures, 0) << "this second of the clip never showed in the panel";
        const TextBox& due = row.atTop ? s.upper : s.lower;
        const TextBox& other = row.atTop ? s.lower : s.upper;
        EXPECT_LE(other.pixels, kNoText) << "text where the file puts none";
        if (!kCueDue[i]) {
            EXPECT_LE(due.pixels, kNoText) << "text drawn while no cue is due";
            continue;
        }
        EXPECT_GE(due.pixels, kTextPixels) << "no text while the cue is due";
        const LONG centre = (due.bounds.left + due.bounds.right) / 2;
        EXPECT_NEAR(centre, panel.cx / 2, panel.cx / 12) << "the line is not centred";
        if (row.atTop) {
            EXPECT_LT(due.bounds.top, panel.cy / 4) << "not near the top";
        } else {
            EXPECT_GT(due.bounds.bottom, panel.cy * 3 / 4) << "not near the bottom";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PlaybackOfCues,
                         ::testing::Values(CueRow{"utf8", CP_UTF8, L"", false},
                                           CueRow{"cp1251", 1251, L"", false},
                                           CueRow{"utf8_top", CP_UTF8, L"{\\an8}", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same cues in two encodings must come out as the same glyphs: a wrong guess of
// the code page would draw other letters.
TEST_F(Playback, BothEncodingsDrawTheSameLetters) {
    std::vector<Image> texts;
    for (const EncodingRow& row : {EncodingRow{"utf8", CP_UTF8}, EncodingRow{"cp1251", 1251}}) {
        SCOPED_TRACE(row.name);
        const std::wstring cues = WriteCues(std::string("same-") + row.name + ".srt", row.codePage);
        ASSERT_NO_FATAL_FAILURE(OpenAndCheckDialogs(MediaPath("segments.mp4"), cues));
        const std::vector<SegmentSeen> seen = WatchSegments(app_.panel, 30000);
        ASSERT_GE(seen[1].lower.pixels, kTextPixels);
        texts.push_back(seen[1].withMostLowerText);
    }
    ASSERT_EQ(texts.size(), 2u);
    const auto mask = [](const Image& image) {
        Image m = image;
        for (auto& p : m.pixels) p = IsTextPixel(p) ? 0xFFFFFFFFu : 0xFF000000u;
        return m;
    };
    const size_t differing = e2e::CountDifferent(mask(texts[0]), mask(texts[1]));
    const size_t letters = FindText(texts[0], LowerPart(texts[0])).pixels;
    EXPECT_LE(differing, letters / 20) << "the two encodings drew different text";
}

TEST_F(Playback, SoundReachesTheAudioDevice) {
    if (GetEnvironmentVariableW(L"ALSA_CONFIG_PATH", nullptr, 0) == 0) {
        GTEST_SKIP() << "needs the sound routed into a file, as ctest starts this test";
    }
    ASSERT_NO_FATAL_FAILURE(
        OpenAndCheckDialogs(MediaPath("segments.mp4"), WriteCues("sound.srt", CP_UTF8)));
    ASSERT_NE(app_.WaitForVideoWindow(), nullptr);
    // The tone keeps arriving while the clip plays: the file grows, and not with silence.
    SoundFile first;
    ASSERT_TRUE(
        e2e::WaitFor([&] { return (first = ReadSound(SoundFilePath())).nonZeroBytes > 0; }, 10000))
        << "no sound reached the device";
    EXPECT_TRUE(e2e::WaitFor(
        [&] {
            const SoundFile now = ReadSound(SoundFilePath());
            return now.bytes > first.bytes && now.nonZeroBytes > first.nonZeroBytes;
        },
        5000))
        << "the sound stopped after " << first.bytes << " bytes";
}

TEST_F(Playback, SecondOpenWhilePlayingReplacesTheGraph) {
    ASSERT_NO_FATAL_FAILURE(
        OpenAndCheckDialogs(MediaPath("segments.mp4"), WriteCues("first.srt", CP_UTF8)));
    ASSERT_TRUE(
        e2e::WaitFor([&] { return SegmentShown(e2e::CaptureClient(app_.panel)) >= 0; }, 15000))
        << "the first clip never showed";

    ASSERT_NO_FATAL_FAILURE(
        OpenAndCheckDialogs(SamplePath("sample.mp4"), SamplePath("sample.srt")));
    ASSERT_NO_FATAL_FAILURE(ExpectVideoWindowCoversThePanel());
    // Only the new renderer's window is left in the panel, showing the new clip.
    EXPECT_TRUE(e2e::WaitFor([&] { return e2e::ChildWindows(app_.panel).size() == 1; }, 5000))
        << e2e::ChildWindows(app_.panel).size() << " windows in the panel";
    EXPECT_TRUE(e2e::WaitFor(
        [&] {
            const Image image = e2e::CaptureClient(app_.panel);
            return SegmentShown(image) < 0 && e2e::Measure(image).variance > 100;
        },
        15000))
        << "the panel still shows the first clip";

    e2e::RequestClose(app_.window);
    const auto code = app_.process.WaitForExit(e2e::kExitMs);
    ASSERT_TRUE(code.has_value()) << "still running after WM_CLOSE";
    EXPECT_EQ(*code, 0u);
}

TEST_F(Playback, ClosingWhilePlayingExitsWithCodeZero) {
    ASSERT_NO_FATAL_FAILURE(
        OpenAndCheckDialogs(MediaPath("segments.mp4"), WriteCues("close.srt", CP_UTF8)));
    ASSERT_TRUE(
        e2e::WaitFor([&] { return SegmentShown(e2e::CaptureClient(app_.panel)) >= 0; }, 15000))
        << "never started playing";
    e2e::RequestClose(app_.window);
    const auto code = app_.process.WaitForExit(e2e::kExitMs);
    ASSERT_TRUE(code.has_value()) << "still running after WM_CLOSE";
    EXPECT_EQ(*code, 0u);
}

struct SampleRow {
    const char* name;
    const char* subtitles;
};
void PrintTo(const SampleRow& row, std::ostream* out) { *out << row.name; }

class BundledSample : public Playback, public ::testing::WithParamInterface<SampleRow> {};

// The bundled clip's busy test pattern has no white of its own: white in the lower
// part is the first cue (0.5 to 4 s), and the pattern moves from frame to frame.
TEST_P(BundledSample, PlaysWithItsSubtitles) {
    ASSERT_NO_FATAL_FAILURE(
        OpenAndCheckDialogs(SamplePath("sample.mp4"), SamplePath(GetParam().subtitles)));
    ASSERT_NO_FATAL_FAILURE(ExpectVideoWindowCoversThePanel());

    Image first;
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            first = e2e::CaptureClient(app_.panel);
            return e2e::Measure(first).variance > 100;
        },
        15000))
        << "no picture in the panel";
    EXPECT_TRUE(e2e::WaitFor(
        [&] { return e2e::CountDifferent(first, e2e::CaptureClient(app_.panel), 16) > 1000; },
        5000))
        << "the picture does not change";

    TextBox text;
    EXPECT_TRUE(e2e::WaitFor(
        [&] {
            const Image image = e2e::CaptureClient(app_.panel);
            text = FindText(image, LowerPart(image));
            return text.pixels >= kTextPixels;
        },
        8000))
        << "no subtitle text in the lower part";
}

INSTANTIATE_TEST_SUITE_P(Encodings, BundledSample,
                         ::testing::Values(SampleRow{"utf8", "sample.srt"},
                                           SampleRow{"cp1251", "sample-cp1251.srt"},
                                           SampleRow{"styled", "sample.ass"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
