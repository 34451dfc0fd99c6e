// Frames through the filter inside real graphs: Wine's source and decoder, the
// filter, a sink of the test's own that keeps the frames. Each row forces one
// pixel format on the filter's input and one on its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/graph_support.h"
#include "support/media_fixture.h"
#include "support/media_fixture.h"
#include "support/row_name.h"
#include "subtitle_filter/media_type.h"
#include "frames/convert.h"

namespace filter_tests {
namespace {

using subtitle_filter::FourccSubtype;

const GUID kI420 = FourccSubtype(MAKEFOURCC('I', '4', '2', '0'));
const GUID kYv12 = FourccSubtype(MAKEFOURCC('Y', 'V', '1', '2'));
const GUID kNv12 = FourccSubtype(MAKEFOURCC('N', 'V', '1', '2'));
const GUID kYuy2 = FourccSubtype(MAKEFOURCC('Y', 'U', 'Y', '2'));

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The cue of the subtitle files below, in 100 ns units.
constexpr REFERENCE_TIME kCueStart = 5'000'000;
constexpr REFERENCE_TIME kCueEnd = 10'000'000;

constexpr char kBottomCue[] = "1\r\n00:00:00,500 --> 00:00:01,000\r\nSubtitle\r\n\r\n";

struct FormatRow {
    const char* name;
    GUID input;   // what the decoder is made to deliver to the filter
    GUID output;  // the only type the sink takes
    int firstPlaneBytesPerPixel;
    bool bottomUp;
    // The same frames straight from the decoder in the output's format are the
    // filter's output byte for byte (false where the filter converts itself).
    bool sameAsDecoder;
};

const FormatRow kFormats[] = {
    {"I420 goes out as YV12", kI420, kYv12, 1, false, true},
    {"YV12", kYv12, kYv12, 1, false, true},
    {"NV12", kNv12, kNv12, 1, false, true},
    {"YUY2", kYuy2, kYuy2, 2, false, true},
    {"RGB32", MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB32, 4, true, true},
    {"I420 converted to RGB32", kI420, MEDIASUBTYPE_RGB32, 4, true, false},
    {"NV12 converted to RGB32", kNv12, MEDIASUBTYPE_RGB32, 4, true, false},
};

void PrintTo(const FormatRow& row, std::ostream* out) { *out << row.name; }

Playback Play(const FormatRow& row, bool withFilter, const wchar_t* subtitles) {
    PlayOptions options;
    options.withFilter = withFilter;
    options.subtitles = subtitles;
    options.input = row.input;
    options.output = row.output;
    return Play(options);
}

// The picture rows (top = 0) of the first plane in which two frames differ.
std::optional<std::pair<int, int>> DifferingRows(const FormatRow& row, const Frame& a,
                                                 const Frame& b) {
    const int rowBytes = kWidth * row.firstPlaneBytesPerPixel;
    std::optional<std::pair<int, int>> rows;
    for (int y = 0; y < kHeight; ++y) {
        const std::size_t offset = static_cast<std::size_t>(y) * a.stride;
        if (std::equal(a.bytes.begin() + offset, a.bytes.begin() + offset + rowBytes,
                       b.bytes.begin() + offset))
            continue;
        const int picture = row.bottomUp ? kHeight - 1 - y : y;
        if (!rows) rows.emplace(picture, picture);
        rows->first = std::min(rows->first, picture);
        rows->second = std::max(rows->second, picture);
    }
    return rows;
}

class FrameFlow : public test::MediaTest<::testing::TestWithParam<FormatRow>> {};

TEST_P(FrameFlow, WithoutSubtitlesEveryFrameLeavesAsItCame) {
    const FormatRow& row = GetParam();
    const Playback filtered = Play(row, true, nullptr);
    ASSERT_HRESULT_SUCCEEDED(filtered.hr);
    EXPECT_EQ(filtered.inputType, row.input);
    ASSERT_GE(filtered.frames.size(), 40u);
    if (!row.sameAsDecoder) return;

    const Playback direct = Play(row, false, nullptr);
    ASSERT_HRESULT_SUCCEEDED(direct.hr);
    ASSERT_EQ(filtered.frames.size(), direct.frames.size());
    for (std::size_t i = 0; i < direct.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(filtered.frames[i].time, direct.frames[i].time);
        ASSERT_EQ(filtered.frames[i].bytes.size(), direct.frames[i].bytes.size());
        EXPECT_TRUE(filtered.frames[i].bytes == direct.frames[i].bytes);
    }
}

TEST_P(FrameFlow, ACueChangesOnlyItsRowsAndOnlyWhileDue) {
    const FormatRow& row = GetParam();
    const std::wstring subtitles = WriteScratchFile(L"bottom.srt", kBottomCue);
    const Playback plain = Play(row, true, nullptr);
    const Playback drawn = Play(row, true, subtitles.c_str());
    ASSERT_HRESULT_SUCCEEDED(plain.hr);
    ASSERT_HRESULT_SUCCEEDED(drawn.hr);
    ASSERT_EQ(plain.frames.size(), drawn.frames.size());

    int framesDrawn = 0;
    for (std::size_t i = 0; i < plain.frames.size(); ++i) {
        const Frame& before = plain.frames[i];
        const Frame& after = drawn.frames[i];
        SCOPED_TRACE("frame at " + std::to_string(before.time / 10000) + " ms");
        ASSERT_EQ(before.time, after.time);
        ASSERT_EQ(before.bytes.size(), after.bytes.size());
        const bool due = before.time >= kCueStart && before.time < kCueEnd;
        if (!due) {
            EXPECT_TRUE(before.bytes == after.bytes);
            continue;
        }
        const auto rows = DifferingRows(row, before, after);
        ASSERT_TRUE(rows.has_value()) << "nothing drawn while the cue is due";
        // A bottom-aligned cue stays in the lower part of the picture.
        EXPECT_GT(rows->first, kHeight / 2);
        ++framesDrawn;
    }
    EXPECT_GE(framesDrawn, 10);
}

class OddWidth : public test::MediaTest<::testing::Test> {
  protected:
    std::vector<std::wstring> Media() const override { return {L"odd.mp4"}; }
};

// The 642-pixel clip's frames as ffmpeg decodes them, packed I420.
std::vector<char> OddWidthAsFfmpegDecodes() {
    std::ifstream file(std::filesystem::path(Fixture(L"odd.yuv")), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>());
}

// The 642-pixel clip through the filter, I420 in and `output` out.
Playback PlayOddWidth(const GUID& output) {
    PlayOptions options;
    options.file = Fixture(L"odd.mp4");
    options.input = kI420;
    options.output = output;
    return Play(options);
}

// 642 pixels: the decoder pads the rows of each plane to 4 bytes (644, 324),
// biSizeImage tells; the filter hands the renderer packed rows (642, 321).
TEST_F(OddWidth, FramesLeavePackedAsTheDecoderMadeThem) {
    constexpr std::size_t kOddWidth = 642;
    constexpr std::size_t kOddHeight = 360;
    constexpr std::size_t luma = kOddWidth * kOddHeight;
    constexpr std::size_t chroma = (kOddWidth / 2) * (kOddHeight / 2);
    const std::vector<char> decoded = OddWidthAsFfmpegDecodes();
    const Playback played = PlayOddWidth(kYv12);
    ASSERT_HRESULT_SUCCEEDED(played.hr);
    ASSERT_EQ(played.frames.size() * (luma + 2 * chroma), decoded.size());
    for (std::size_t i = 0; i < played.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const auto& out = played.frames[i].bytes;
        ASSERT_EQ(out.size(), luma + 2 * chroma);
        const auto* in =
            reinterpret_cast<const std::uint8_t*>(decoded.data()) + i * (luma + 2 * chroma);
        // I420 in, YV12 out: Y, then V before U.
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + luma, in));
        EXPECT_TRUE(
            std::equal(out.begin() + luma, out.begin() + luma + chroma, in + luma + chroma));
        EXPECT_TRUE(std::equal(out.begin() + luma + chroma, out.end(), in + luma));
    }
}

// The same padded frames converted for an RGB-only renderer: what the core's
// conversion makes of ffmpeg's packed frames.
TEST_F(OddWidth, FramesConvertedToRgb32AsFromPackedRows) {
    const frames::FrameLayout packed{frames::PixelFormat::I420, 642, 360, 642, false};
    const frames::FrameLayout rgb{frames::PixelFormat::Rgb32, 642, 360, 642 * 4, true};
    const std::size_t frameBytes = 642 * 360 * 3 / 2;
    const std::vector<char> decoded = OddWidthAsFfmpegDecodes();
    const Playback played = PlayOddWidth(MEDIASUBTYPE_RGB32);
    ASSERT_HRESULT_SUCCEEDED(played.hr);
    ASSERT_EQ(played.frames.size() * frameBytes, decoded.size());
    std::vector<std::uint8_t> expected(642 * 360 * 4);
    for (std::size_t i = 0; i < played.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        frames::ConvertToRgb32(
            reinterpret_cast<const std::uint8_t*>(decoded.data()) + i * frameBytes, packed,
            expected.data(), rgb);
        EXPECT_TRUE(played.frames[i].bytes == expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FrameFlow, ::testing::ValuesIn(kFormats), RowName());

}  // namespace
}  // namespace filter_tests
