/*
 * Draws frames with RenderFrame from scripts written to a scratch folder and examines the pixels.
 * InkOf reduces a frame to the bounding box and number of pixels that differ from the background,
 * so the tests can check place, presence and opacity without knowing the shapes of the letters.
 * The last test covers paths that give no subtitles, where RenderFrame returns false and sets
 * error.
 */
#include "subrender/frame_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "scratch_folder.h"

namespace {

// Differs from the white text and from zeroed memory, so a pixel left undrawn counts as ink as
// well.
constexpr std::uint32_t kBackground = 0x204060;

// A script of its own space, one white cue centred at (100, 50) from 1 s to 2 s.
constexpr char kScript[] =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 320\r\nPlayResY: 180\r\n\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default,Tahoma,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,"
    "0,0,1,0,0,2,10,10,10,1\r\n\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
    "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\an5\\pos(100,50)}HHH\r\n";

// The extremes start out of reach, so the first inked pixel replaces them all. While count is 0
// the centres mean nothing and must not be used.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    long count = 0;
    bool opaque = true;
    // right is the last inked column, hence the 1: columns 90 to 109 give (90 + 109 + 1) / 2 =
    // 100.
    double centreX() const { return (left + right + 1) / 2.0; }
    double centreY() const { return (top + bottom + 1) / 2.0; }
};

Ink InkOf(const subrender::Frame& frame) {
    Ink ink;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const std::uint32_t p = frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
            // Checked before the background is skipped, so background pixels must be opaque too.
            ink.opaque = ink.opaque && (p >> 24) == 0xFF;
            if ((p & 0xFFFFFF) == kBackground) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            ++ink.count;
        }
    }
    return ink;
}

TEST(SubrenderFrame, DrawsTheCueDueWhereTheScriptPutsIt) {
    ScratchFolder folder;
    const std::wstring script = folder.Write(L"script.ass", kScript);
    struct Row {
        const char* name;
        int width, height;
        double x, y;  // where the cue's centre lands
    };
    const Row rows[] = {{"the script's own size", 320, 180, 100, 50},
                        {"twice as large", 640, 360, 200, 100}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        subrender::Frame frame;
        std::string error;
        ASSERT_TRUE(
            subrender::RenderFrame(script, 1500, row.width, row.height, kBackground, frame, error))
            << error;
        ASSERT_EQ(frame.pixels.size(), static_cast<std::size_t>(row.width) * row.height);
        const Ink ink = InkOf(frame);
        EXPECT_TRUE(ink.opaque);
        ASSERT_GT(ink.count, 20);
        // The tolerance grows with the picture: 2 pixels at width 320, 4 at 640.
        EXPECT_NEAR(ink.centreX(), row.x, 2 * row.width / 320.0);
        EXPECT_NEAR(ink.centreY(), row.y, 2 * row.width / 320.0);
        // White text: its brightest pixel is white.
        const std::uint32_t brightest = *std::max_element(
            frame.pixels.begin(), frame.pixels.end(),
            [](std::uint32_t a, std::uint32_t b) { return (a & 0xFF) < (b & 0xFF); });
        EXPECT_EQ(brightest & 0xFFFFFF, 0xFFFFFFu);
    }
}

TEST(SubrenderFrame, NoCueDueGivesThePlainBackground) {
    ScratchFolder folder;
    const std::wstring script = folder.Write(L"script.ass", kScript);
    // The cue runs from 1000 to 2000 ms: 999 is the last millisecond before it, and 2000 is
    // already outside.
    for (const std::int64_t at : {0, 999, 2000, 3600000}) {
        SCOPED_TRACE(at);
        subrender::Frame frame;
        std::string error;
        ASSERT_TRUE(subrender::RenderFrame(script, at, 64, 36, kBackground, frame, error)) << error;
        EXPECT_EQ(InkOf(frame).count, 0);
        EXPECT_TRUE(InkOf(frame).opaque);
    }
}

TEST(SubrenderFrame, FileWithoutSubtitlesGivesTheLoadersReason) {
    ScratchFolder folder;
    struct Row {
        const char* name;
        std::wstring path;
    };
    // The binary text needs its length of 5, as a plain literal would end at the zero byte after
    // two characters.
    const Row rows[] = {
        {"missing", folder.Path(L"missing.ass")},
        {"binary", folder.Write(L"binary.ass", std::string("\x01\x02\x00\x03\x04", 5))},
        {"no cue", folder.Write(L"empty.srt", "\r\n\r\n")},
        {"a folder", folder.Path(L"")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        subrender::Frame frame;
        std::string error;
        EXPECT_FALSE(subrender::RenderFrame(row.path, 0, 64, 36, kBackground, frame, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

}  // namespace
