// subrender draws a frame as the filter draws it into the video: the filter's
// RGB32 frames of a flat grey clip and subrender's pictures over that grey agree
// byte for byte, for a cue kept as one overlay and for one drawn anew in every
// frame as images.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "scratch_folder.h"
#include "subrender/frame_render.h"
#include "subtitle_filter/subtitle_track.h"
#include "support/graph_support.h"
#include "support/media_fixture.h"

namespace {

using filter_tests::Frame;
using filter_tests::Play;
using filter_tests::PlayOptions;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr std::int64_t kStillFrom = 200, kMovingFrom = 2600;

// A still outlined line from 0.2 s, then a moving one from 2.6 s to the end.
constexpr char kScript[] =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 320\r\nPlayResY: 240\r\n\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default,Tahoma,24,&H0000FFFF,&H000000FF,&H00400000,&H80000000,0,0,0,0,100,100,"
    "0,0,1,2,2,2,10,10,10,1\r\n\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
    "Dialogue: 0,0:00:00.20,0:00:02.60,Default,,0,0,0,,A still line\\Nof {\\i1}two{\\i0} rows\r\n"
    "Dialogue: 0,0:00:02.60,0:00:06.00,Default,,0,0,0,,{\\move(40,200,280,60,0,600)}"
    "Moving\r\n";

// Top-down RGB of a bottom-up RGB32 frame's pixel.
std::uint32_t RgbAt(const Frame& frame, int x, int y) {
    std::uint32_t pixel;
    std::memcpy(
        &pixel,
        frame.bytes.data() + static_cast<std::size_t>(kHeight - 1 - y) * frame.stride + 4 * x,
        sizeof pixel);
    return pixel & 0xFFFFFF;
}

class DrawnAsTheFilter : public test::MediaTest<> {
  protected:
    std::vector<std::wstring> Media() const override { return {L"grey-4s.mp4"}; }
};

TEST_F(DrawnAsTheFilter, EveryFrameOfAStillAndAMovingCue) {
    ScratchFolder folder;
    const std::wstring script = folder.Write(L"script.ass", kScript);
    {
        // Both forms of a picture are drawn: the still line is kept, the moving one is not.
        subtitle_filter::SubtitleTrack track;
        track.Load(script.c_str(), 25);
        const subtitle_filter::Picture* still = track.PictureAt(kStillFrom + 400, kWidth, kHeight);
        ASSERT_NE(still, nullptr);
        EXPECT_TRUE(still->kept);
        const subtitle_filter::Picture* moving =
            track.PictureAt(kMovingFrom + 200, kWidth, kHeight);
        ASSERT_NE(moving, nullptr);
        EXPECT_FALSE(moving->kept);
    }

    PlayOptions options;
    options.file = test::Fixture(L"grey-4s.mp4");
    options.output = MEDIASUBTYPE_RGB32;
    options.subtitles = script.c_str();
    const filter_tests::Playback played = Play(options);
    ASSERT_HRESULT_SUCCEEDED(played.hr);
    ASSERT_GE(played.frames.size(), 90u);

    // The clip's grey, from a frame before any cue.
    const Frame& first = played.frames.front();
    ASSERT_LT(first.time / 10000, kStillFrom);
    const std::uint32_t grey = RgbAt(first, 0, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(RgbAt(first, x, y), grey) << "a flat picture";

    int still = 0, moving = 0;
    for (const Frame& frame : played.frames) {
        const std::int64_t ms = frame.time / 10000;
        if (ms < kStillFrom) continue;
        SCOPED_TRACE("frame at " + std::to_string(ms) + " ms");
        subrender::Frame drawn;
        std::string error;
        ASSERT_TRUE(subrender::RenderFrame(script, ms, kWidth, kHeight, grey, drawn, error))
            << error;
        int differing = 0, inked = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t want = drawn.pixels[static_cast<std::size_t>(y) * kWidth + x];
                differing += RgbAt(frame, x, y) != (want & 0xFFFFFF);
                inked += (want & 0xFFFFFF) != grey;
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 200);
        ++(ms < kMovingFrom ? still : moving);
    }
    EXPECT_GE(still, 50);
    EXPECT_GE(moving, 20);
}

}  // namespace
