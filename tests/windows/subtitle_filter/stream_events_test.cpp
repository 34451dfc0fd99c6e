// The stream around the frames: seeking through the filter's output pin (flush,
// new segment, sample times restarting), and a renderer that changes the layout
// of its buffers while the stream runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/graph_support.h"
#include "support/media_fixture.h"
#include "support/row_name.h"

namespace filter_tests {
namespace {

const GUID kYv12 = subtitle_filter::FourccSubtype(MAKEFOURCC('Y', 'V', '1', '2'));
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Rows of the luma plane of a YV12 frame from grey.mp4 that are not its grey.
struct Marks {
    bool top = false;
    bool bottom = false;
};

Marks MarksOf(const Frame& frame) {
    Marks marks;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int luma = frame.bytes[static_cast<std::size_t>(y) * frame.stride + x];
            if (luma < 96 || luma > 160) (y < kHeight / 2 ? marks.top : marks.bottom) = true;
        }
    return marks;
}

class StreamEvents : public test::MediaTest<::testing::Test> {
  protected:
    std::vector<std::wstring> Media() const override { return {L"grey.mp4", L"video.mp4"}; }
};

struct SeekRow {
    const char* name;
    const char* subtitles;  // with a cue due the filter draws, without it hands on
    subtitle_filter::DrawnFrames drawn;
};

const SeekRow kSeekRows[] = {
    {"frames handed on", "1\r\n00:00:05,000 --> 00:00:06,000\r\nLater\r\n\r\n",
     subtitle_filter::DrawnFrames::Copy},
    {"frames copied and drawn", "1\r\n00:00:01,000 --> 00:00:01,500\r\nSubtitle\r\n\r\n",
     subtitle_filter::DrawnFrames::Copy},
    {"frames drawn in place", "1\r\n00:00:01,000 --> 00:00:01,500\r\nSubtitle\r\n\r\n",
     subtitle_filter::DrawnFrames::InPlace},
};

void PrintTo(const SeekRow& row, std::ostream* out) { *out << row.name; }

class Seeking : public StreamEvents, public ::testing::WithParamInterface<SeekRow> {};

// Under Wine a seek restarts the sample times near zero and NewSegment carries
// the new start: the cue is due by stream time, so it must show on the frames of
// 1.0-1.5 s after every seek and on no other.
TEST_P(Seeking, FramesKeepComingAndCuesFollowTheStreamTime) {
    const std::wstring subtitles = WriteScratchFile(L"seek.srt", GetParam().subtitles);
    const bool drawing =
        std::string(GetParam().subtitles).find("00:00:01,000") != std::string::npos;
    PlayOptions options;
    options.file = Fixture(L"grey.mp4");
    options.output = kYv12;
    options.subtitles = subtitles.c_str();
    options.filterOptions.drawnFrames = GetParam().drawn;
    options.prepareSink = [](FrameSink& sink) { sink.SetDelayPerFrame(5); };
    int seeks = 0;
    options.whilePlaying = [&](IBaseFilter& filter, IDirectVobSub&, FrameSink& sink) {
        ComPtr<IMediaSeeking> seeking;
        ASSERT_HRESULT_SUCCEEDED(PinOf(&filter, PINDIR_OUTPUT).As(&seeking));
        for (const LONGLONG to : {8'000'000ll, 2'000'000ll, 9'000'000ll}) {
            const int before = sink.received();
            ASSERT_TRUE(
                WaitFor([&] { return sink.received() >= before + 5 || sink.ended(); }, 10000));
            LONGLONG position = to;
            ASSERT_HRESULT_SUCCEEDED(seeking->SetPositions(
                &position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
            ++seeks;
        }
    };
    const Playback played = Play(options);
    ASSERT_HRESULT_SUCCEEDED(played.hr) << "the stream stalled after a seek";
    EXPECT_EQ(seeks, 3);

    int drawn = 0;
    for (const Frame& frame : played.frames) {
        SCOPED_TRACE("frame at " + std::to_string(frame.time / 10000) + " ms");
        const Marks marks = MarksOf(frame);
        const bool due = drawing && frame.time >= 10'000'000 && frame.time < 15'000'000;
        EXPECT_FALSE(marks.top);
        EXPECT_EQ(marks.bottom, due);
        drawn += marks.bottom;
    }
    // After the last seek the whole half second of the cue plays.
    if (drawing) {
        EXPECT_GE(drawn, 12);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Seeking, ::testing::ValuesIn(kSeekRows), RowName());

// MicroDVD counts in frames: the cue {10}{15} is due from 1.0 s to 1.5 s at the
// clip's 10 frames per second (at the 25 assumed without a video, 0.4 s to 0.6 s).
// The file is handed over before the filter knows the rate, as the program does.
TEST_F(StreamEvents, MicroDvdFramesCountAtTheVideosRate) {
    if (!test::HasMedia({L"grey10.mp4"})) GTEST_SKIP() << "ffmpeg made no test media at build time";
    const std::wstring subtitles = WriteScratchFile(L"frames.sub", "{10}{15}Subtitle\r\n");
    PlayOptions options;
    options.file = Fixture(L"grey10.mp4");
    options.output = kYv12;
    options.subtitles = subtitles.c_str();
    const Playback played = Play(options);
    ASSERT_HRESULT_SUCCEEDED(played.hr);
    ASSERT_GE(played.frames.size(), 15u);
    int drawn = 0;
    for (const Frame& frame : played.frames) {
        SCOPED_TRACE("frame at " + std::to_string(frame.time / 10000) + " ms");
        const bool due = frame.time >= 10'000'000 && frame.time < 15'000'000;
        EXPECT_EQ(MarksOf(frame).bottom, due);
        drawn += due;
    }
    EXPECT_EQ(drawn, 5);
}

// Compares the three planes of two YV12 frames row by row, whatever their strides.
bool SamePicture(const Frame& a, const Frame& b) {
    const auto plane = [](const Frame& frame, int index, int y) {
        const std::size_t luma = static_cast<std::size_t>(frame.stride) * kHeight;
        const std::size_t chroma = static_cast<std::size_t>(frame.stride / 2) * (kHeight / 2);
        const std::size_t start = index == 0 ? 0 : luma + (index - 1) * chroma;
        const std::size_t stride = index == 0 ? frame.stride : frame.stride / 2;
        return frame.bytes.data() + start + y * stride;
    };
    for (int index = 0; index < 3; ++index) {
        const int rows = index == 0 ? kHeight : kHeight / 2;
        const int bytes = index == 0 ? kWidth : kWidth / 2;
        for (int y = 0; y < rows; ++y)
            if (!std::equal(plane(a, index, y), plane(a, index, y) + bytes, plane(b, index, y)))
                return false;
    }
    return true;
}

TEST_F(StreamEvents, AWiderStrideAttachedByTheRendererIsHonoured) {
    const std::wstring subtitles =
        WriteScratchFile(L"stride.srt", "1\r\n00:00:00,000 --> 00:00:10,000\r\nSubtitle\r\n\r\n");
    PlayOptions options;
    options.output = kYv12;
    options.subtitles = subtitles.c_str();
    // Drawn into the renderer's buffers: only those carry its new type.
    options.filterOptions.drawnFrames = subtitle_filter::DrawnFrames::Copy;
    const Playback plain = Play(options);
    ASSERT_HRESULT_SUCCEEDED(plain.hr);

    options.prepareSink = [](FrameSink& sink) { sink.ChangeStrideAt(10, 32); };
    const Playback wider = Play(options);
    ASSERT_HRESULT_SUCCEEDED(wider.hr);
    ASSERT_EQ(wider.frames.size(), plain.frames.size());
    ASSERT_GT(wider.frames.size(), 20u);
    EXPECT_EQ(wider.frames.front().stride, kWidth);
    EXPECT_EQ(wider.frames.back().stride, kWidth + 32);
    for (std::size_t i = 0; i < plain.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_GE(wider.frames[i].bytes.size(),
                  static_cast<std::size_t>(wider.frames[i].stride) * kHeight * 3 / 2);
        EXPECT_TRUE(SamePicture(wider.frames[i], plain.frames[i]));
    }
}

}  // namespace
}  // namespace filter_tests
